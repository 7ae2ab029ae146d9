// The network-quality test against nginx, a real web server, rather than our own fixture: a run
// from the page's model ends with every figure, and the server's log shows what the figures
// rest on: each direction's four transfers on connections of their own, the uploads beside the
// downloads instead of queued behind them on the connections the downloads leave.

#include "ApplicationLibrary/tools/NetworkQualityViewModel.h"
#include "standins/ThrowawayNginx.h"
#include "tests/support/TestSupport.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;

namespace {

QSet<qint64> connectionsOf(const QList<ThrowawayNginx::LoggedRequest>& log, const QString& method, const QString& path)
{
    QSet<qint64> connections;
    for (const auto& request : log) {
        if (request.method == method && request.path == path) {
            connections.insert(request.connection);
        }
    }
    return connections;
}

} // namespace

TEST(NetworkQualityAgainstNginx, EveryFigureAndEachDirectionOnConnectionsOfItsOwn)
{
    ASSERT_EQ(ThrowawayNginx::missingTools(), std::nullopt) << "scripts/setup installs it";
    ThrowawayNginx nginx;
    ASSERT_TRUE(nginx.isRunning()) << nginx.failure().toStdString();
    for (const bool serial : { false, true }) {
        SCOPED_TRACE(serial ? "serial" : "parallel");
        const qsizetype before = nginx.accessLog().size();
        NetworkQualityViewModel model;
        model.setConfigURL(nginx.configURL());
        model.setSerial(serial);
        model.beginTest(false);
        ASSERT_TRUE(waitUntil([&] { return !model.isRunning(); }, std::chrono::seconds(90)));
        ASSERT_FALSE(model.alert().has_value()) << model.alert()->message.toStdString() << nginx.errorLog().toStdString();
        EXPECT_EQ(model.phase(), ZovavuNetworkQualityPhaseDone);
        const ZovavuNetworkQualityResult& figures = model.results();
        EXPECT_GT(figures.idleLatencyMs, 0);
        EXPECT_GT(figures.downloadCapacity, 0);
        EXPECT_GT(figures.uploadCapacity, 0);
        EXPECT_GT(figures.downloadRPM, 0);
        EXPECT_GT(figures.uploadRPM, 0);

        // nginx logs an upload stopped at the end of its window once it sees the connection go.
        QSet<qint64> downloads, uploads;
        const bool logged = waitUntil([&] {
            const auto log = nginx.accessLog().mid(before);
            downloads = connectionsOf(log, QStringLiteral("GET"), QStringLiteral("/large"));
            uploads = connectionsOf(log, QStringLiteral("POST"), QStringLiteral("/upload"));
            return downloads.size() >= 4 && uploads.size() >= 4;
        });
        EXPECT_TRUE(logged) << "downloads on " << downloads.size() << " connections, uploads on " << uploads.size();
        EXPECT_EQ(downloads.size(), 4);
        EXPECT_FALSE(downloads.intersects(uploads)) << "an upload waited for a download's connection";
    }
}
