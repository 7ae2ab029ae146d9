// qr_decode: a 64 KiB engine profile received as the QR sheet sends it (deflated, 500-byte
// slices) decoded from the scanned frame texts (text to block, fountain decoding, inflating),
// in megabytes of profile per second; the limit is zlib inflating the same deflated payload,
// timed in turns with the decoding so that what else the machine does weighs on both alike
// (medians of the turns). Goal: at least a tenth of inflate's speed (100 MB/s where inflate
// runs at 1 GB/s).

#include "bench/harness/BenchHarness.h"
#include "bench/speed/ProgramRun.h"

#include "ApplicationLibrary/qr/BinaryMeta.h"
#include "ApplicationLibrary/qr/LubyTransformDecoder.h"
#include "ApplicationLibrary/qr/LubyTransformEncoder.h"
#include "ApplicationLibrary/qr/QRSImageGenerator.h"
#include "ApplicationLibrary/qr/ZlibCodec.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

#include <chrono>
#include <vector>

namespace {

using namespace kelvra;

constexpr qsizetype kProfileSize = 64 * 1024;

QByteArray profile()
{
    QRandomGenerator random(7);
    QByteArray text = "{\"outbounds\":[\n";
    for (int i = 0; text.size() < kProfileSize; ++i) {
        text += "{\"type\":\"vless\",\"tag\":\"node-" + QByteArray::number(i) + "\",\"server\":\"203.0.113." + QByteArray::number(random.bounded(256))
            + "\",\"server_port\":" + QByteArray::number(random.bounded(1024, 65536)) + ",\"uuid\":\"" + QByteArray::number(random.generate64(), 16)
            + "\"},\n";
    }
    text.truncate(kProfileSize);
    return text;
}

const QByteArray& payload()
{
    static const QByteArray bytes
        = BinaryMeta::appendFileHeaderMeta(profile(), QStringLiteral("Profile.bpf"), QStringLiteral("application/octet-stream"));
    return bytes;
}

// Frame texts of one stream, more than enough to complete a decoder.
const std::vector<QString>& frames()
{
    static const std::vector<QString> texts = [] {
        const LubyTransformEncoder encoder(payload(), 500, true);
        std::vector<QString> all;
        for (qint64 i = 0; i < 4 * encoder.k(); ++i) {
            all.push_back(QRSImageGenerator::frameText(encoder.drawBlock()));
        }
        return all;
    }();
    return texts;
}

// One decoding of the frame texts.
QByteArray decodeFrames(const std::vector<QString>& texts)
{
    LubyTransformDecoder decoder;
    for (const QString& text : texts) {
        const std::optional<EncodedBlock> block = EncodedBlock::fromScannedText(text);
        if (block && decoder.addBlock(*block)) {
            break;
        }
    }
    return decoder.getDecoded();
}

std::vector<double> gDecodeNs;
std::vector<double> gInflateNs;

template <typename Work>
double nanosecondsOf(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
}

void qrDecode(benchmark::State& state)
{
    const std::vector<QString>& texts = frames();
    const QByteArray deflated = *ZlibCodec::deflate(payload());
    for (auto _ : state) {
        gDecodeNs.push_back(nanosecondsOf([&] { benchmark::DoNotOptimize(decodeFrames(texts).constData()); }));
        gInflateNs.push_back(nanosecondsOf([&] { benchmark::DoNotOptimize(ZlibCodec::inflate(deflated, 1 << 20)->constData()); }));
        state.SetIterationTime(gDecodeNs.back() / 1e9);
    }
    state.SetItemsProcessed(state.iterations() * kProfileSize);
}
BENCHMARK(qrDecode)->Name("qr_decode")->Iterations(2000)->UseManualTime();

constexpr double kGoal = 0.1;

const int goals = bench::addGoals([](const bench::Runs&) {
    const double decodeNs = bench::median(gDecodeNs);
    const double inflateNs = bench::median(gInflateNs);
    const double ours = decodeNs > 0 ? kProfileSize / decodeNs * 1e3 : 0;
    const double limit = inflateNs > 0 ? kProfileSize / inflateNs * 1e3 : 0;
    const double ratio = limit > 0 ? ours / limit : 0;
    return std::vector<bench::GoalRow> {
        { "qr_decode MB/s (limit: zlib inflate)", ours, limit, ratio, ">= 0.1x", ratio >= kGoal },
    };
});

} // namespace
