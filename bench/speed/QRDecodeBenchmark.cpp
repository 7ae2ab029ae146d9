// qr_decode: a 64 KiB engine profile received as the QR sheet sends it (deflated, 500-byte
// slices) decoded from the scanned frame texts (text to block, fountain decoding, inflating),
// in megabytes of profile per second; the limit is zlib inflating the same deflated payload.
// Goal: at least 100 MB/s.

#include "bench/harness/BenchHarness.h"

#include "ApplicationLibrary/qr/BinaryMeta.h"
#include "ApplicationLibrary/qr/LubyTransformDecoder.h"
#include "ApplicationLibrary/qr/LubyTransformEncoder.h"
#include "ApplicationLibrary/qr/QRSImageGenerator.h"
#include "ApplicationLibrary/qr/ZlibCodec.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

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

void qrDecode(benchmark::State& state)
{
    const std::vector<QString>& texts = frames();
    for (auto _ : state) {
        LubyTransformDecoder decoder;
        for (const QString& text : texts) {
            const std::optional<EncodedBlock> block = EncodedBlock::fromScannedText(text);
            if (block && decoder.addBlock(*block)) {
                break;
            }
        }
        const QByteArray decoded = decoder.getDecoded();
        benchmark::DoNotOptimize(decoded.constData());
    }
    state.SetItemsProcessed(state.iterations() * kProfileSize);
}
BENCHMARK(qrDecode)->Name("qr_decode");

void qrDecodeLimit(benchmark::State& state)
{
    const QByteArray deflated = *ZlibCodec::deflate(payload());
    for (auto _ : state) {
        const std::optional<QByteArray> inflated = ZlibCodec::inflate(deflated, 1 << 20);
        benchmark::DoNotOptimize(inflated->constData());
    }
    state.SetItemsProcessed(state.iterations() * kProfileSize);
}
BENCHMARK(qrDecodeLimit)->Name("qr_decode_limit");

const int goals = bench::addGoals([](const bench::Runs& runs) {
    const double ours = bench::rateOf(runs, "qr_decode") / 1e6;
    const double limit = bench::rateOf(runs, "qr_decode_limit") / 1e6;
    return std::vector<bench::GoalRow> {
        { "qr_decode MB/s (limit: zlib inflate)", ours, limit, limit > 0 ? ours / limit : 0, ">= 100 MB/s", ours >= 100 },
    };
});

} // namespace
