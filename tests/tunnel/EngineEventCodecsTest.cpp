// Events an engine sends about its tests, as the program reads them back: what they carry
// survives the way, and numbers out of range from the other end read as nothing, never as
// an overflow.

#include "Library/tunnel/ToolTestCodec.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

struct Results : ZovavuNetworkQualityTestHandler {
    QList<ZovavuNetworkQualityResult> results;
    QList<ZovavuNetworkQualityProgress> progress;
    void onProgress(const ZovavuNetworkQualityProgress& value) override { progress.append(value); }
    void onResult(const ZovavuNetworkQualityResult& value) override { results.append(value); }
    void onError(const std::optional<QString>&) override { }
};

TEST(NetworkQualityCodecTest, CapacitiesReadBackAndNumbersPastTheirRangeReadAsZero)
{
    ZovavuNetworkQualityProgress sent;
    sent.idleLatencyMs = 20;
    sent.downloadCapacity = 9'000'000'000'000LL;
    sent.uploadCapacity = 20'000'000;
    sent.downloadRPM = 900;
    sent.phase = ZovavuNetworkQualityPhaseUpload;
    Results handler;
    EXPECT_FALSE(NetworkQualityCodec::deliver(handler, NetworkQualityCodec::progressEvent, NetworkQualityCodec::encode(sent)));
    ASSERT_EQ(handler.progress.size(), 1);
    EXPECT_EQ(handler.progress.first(), sent);

    // The same bytes as fuzz/corpus/remote_engine_events/regression-capacity-past-int64.
    const QJsonObject data = QJsonDocument::fromJson(R"({"idleLatencyMs":20,"downloadCapacity":1e300})").object();
    EXPECT_TRUE(NetworkQualityCodec::deliver(handler, NetworkQualityCodec::resultEvent, data));
    ASSERT_EQ(handler.results.size(), 1);
    EXPECT_EQ(handler.results.first().downloadCapacity, 0);
    EXPECT_EQ(handler.results.first().idleLatencyMs, 20);
}

} // namespace
} // namespace kelvra::test
