// Speed of the animated QR stream for a 64 KiB profile shared the way the QR sheet shares
// it (payload container, deflated, 500-byte slices): frames generated per second and
// blocks decoded per second, each printed as a ratio against a baseline measured in the
// same run on the same data.
//
//   frames:  draw a block, build its frame text, render the 512-pixel QR image
//            baseline: the QR library alone encoding a frame text of the same length
//   blocks:  feed fresh decoders with drawn blocks until each stream is complete
//            baseline: XOR every one of those blocks' data into one buffer

#include "ApplicationLibrary/qr/BinaryMeta.h"
#include "ApplicationLibrary/qr/LubyTransformDecoder.h"
#include "ApplicationLibrary/qr/LubyTransformEncoder.h"
#include "ApplicationLibrary/qr/QRSImageGenerator.h"

#include "bench/harness/BenchHarness.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

#include <qrencode.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace kelvra;

constexpr qsizetype profileSize = 64 * 1024;
constexpr qint64 sliceSize = 500;

// Engine-profile-like JSON: repetitive keys with varying addresses, ports and ids.
QByteArray profile()
{
    QByteArray text = "{\"outbounds\":[\n";
    for (int i = 0; text.size() < profileSize; ++i) {
        text += "{\"type\":\"vless\",\"tag\":\"node-" + QByteArray::number(i) + "\",\"server\":\"203.0.113."
            + QByteArray::number(QRandomGenerator::global()->bounded(256)) + "\",\"server_port\":"
            + QByteArray::number(QRandomGenerator::global()->bounded(1024, 65536)) + ",\"uuid\":\""
            + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + "\"},\n";
    }
    text.truncate(profileSize);
    return text;
}

const LubyTransformEncoder& encoder()
{
    static const LubyTransformEncoder instance(
        BinaryMeta::appendFileHeaderMeta(profile(), QStringLiteral("Profile.bpf"), QStringLiteral("application/octet-stream")),
        sliceSize, true);
    return instance;
}

// Enough drawn blocks to complete many streams, made once so both block benchmarks see them.
const std::vector<EncodedBlock>& drawnBlocks()
{
    static const std::vector<EncodedBlock> blocks = [] {
        std::vector<EncodedBlock> all;
        for (qint64 i = 0; i < 200 * encoder().k(); ++i) {
            all.push_back(encoder().drawBlock());
        }
        return all;
    }();
    return blocks;
}

void framesGenerated(benchmark::State& state)
{
    for (auto _ : state) {
        const QImage image = QRSImageGenerator::renderQRImage(QRSImageGenerator::frameText(encoder().drawBlock()),
                                                              Qt::black, Qt::white, QRSImageGenerator::imageDimension);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(framesGenerated)->Name("frames_generated")->Unit(benchmark::kMillisecond);

void framesBaseline(benchmark::State& state)
{
    const QByteArray text = QRSImageGenerator::frameText(encoder().drawBlock()).toUtf8();
    for (auto _ : state) {
        QRcode* code = QRcode_encodeString(text.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
        benchmark::DoNotOptimize(code);
        QRcode_free(code);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(framesBaseline)->Name("frames_baseline")->Unit(benchmark::kMillisecond);

void blocksDecoded(benchmark::State& state)
{
    const std::vector<EncodedBlock>& blocks = drawnBlocks();
    size_t next = 0;
    qint64 fed = 0;
    for (auto _ : state) {
        LubyTransformDecoder decoder;
        bool complete = false;
        while (!complete) {
            complete = decoder.addBlock(blocks[next]);
            next = (next + 1) % blocks.size();
            ++fed;
        }
        benchmark::DoNotOptimize(decoder.getDecoded());
    }
    state.SetItemsProcessed(fed);
}
BENCHMARK(blocksDecoded)->Name("blocks_decoded")->Unit(benchmark::kMillisecond);

void blocksBaseline(benchmark::State& state)
{
    const std::vector<EncodedBlock>& blocks = drawnBlocks();
    QByteArray sink(sliceSize, '\0');
    size_t next = 0;
    for (auto _ : state) {
        xorInPlace(sink, blocks[next].data);
        next = (next + 1) % blocks.size();
        benchmark::DoNotOptimize(sink.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(blocksBaseline)->Name("blocks_baseline");
void printRatio(const bench::Runs& runs, const char* what, const std::string& measured, const std::string& baseline)
{
    const double m = bench::rateOf(runs, measured);
    const double b = bench::rateOf(runs, baseline);
    if (m <= 0 || b <= 0) {
        return;
    }
    std::printf("%-24s %12.1f /s   baseline %12.1f /s   ratio %.3f\n", what, m, b, m / b);
}

const int program = bench::describeProgram(bench::BenchProgram {
    .beforeRuns =
        [] {
            std::printf("64 KiB profile: %lld slices of %lld bytes (%lld bytes deflated)\n", qlonglong(encoder().k()),
                qlonglong(sliceSize), qlonglong(encoder().bytes()));
        },
});

const int summary = bench::addSummary([](const bench::Runs& runs) {
    printRatio(runs, "frames generated", "frames_generated", "frames_baseline");
    printRatio(runs, "blocks decoded", "blocks_decoded", "blocks_baseline");
    return true;
});

} // namespace
