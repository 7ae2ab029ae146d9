// The shared downloader against a loopback server: how each kind of answer ends, the size
// limit both declared and streamed, the time-out and cancellation.

#include "Library/core/CancelledError.h"
#include "Library/network/HttpDownload.h"
#include "standins/FixtureServer.h"
#include "tests/support/TestSupport.h"

#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

using namespace std::chrono_literals;

// Small enough that the cases below can build a body of exactly this size and one a single byte
// larger.
constexpr qint64 kLimit = 1024;
const HttpDownload::Limits kLimits { kLimit, 30s };

// The address of a page that `server` never answers.
QUrl hangingPage(FixtureServer& server)
{
    // The answer is held back for good, so a download of this page can end only by its time limit
    // or by being cancelled. The caller keeps `server` alive for as long as it uses the address.
    FixtureResponse hang;
    hang.hang = true;
    server.on("GET", QStringLiteral("/hang"), hang);
    return QUrl(server.baseUrl().toString() + QStringLiteral("/hang"));
}

TEST(HttpDownload, EndsEachKindOfAnswerAsItCame)
{
    FixtureServer server;
    // 1,025 bytes without a Content-Length: nothing warns of the size beforehand, so only counting
    // what arrives can stop it.
    FixtureResponse streamedTooLarge = FixtureResponse::text(200, QByteArray(kLimit + 1, 'x'));
    streamedTooLarge.omitContentLength = true;
    // The opposite case: the body has 5 bytes but the header claims 1,025, so only the declared
    // length can make this one too large.
    FixtureResponse lyingLength = FixtureResponse::text(200, "small");
    lyingLength.declaredLength = kLimit + 1;
    lyingLength.omitContentLength = false;
    struct Case {
        const char* name;
        FixtureResponse response;
        HttpDownload::Ending ending;
        std::optional<int> status;
        bool error;
        QByteArray body;
    };
    // The limit itself is still allowed: 1,024 bytes finish. An answer that is too large keeps its
    // status of 200 but delivers no body, and a 404 counts as finished, with an error and without
    // its text.
    const QList<Case> cases {
        { "ok", FixtureResponse::text(200, "rules"), HttpDownload::Ending::finished, 200, false, "rules" },
        { "at-limit", FixtureResponse::text(200, QByteArray(kLimit, 'x')), HttpDownload::Ending::finished, 200, false, QByteArray(kLimit, 'x') },
        { "streamed-too-large", streamedTooLarge, HttpDownload::Ending::tooLarge, 200, true, {} },
        { "declared-too-large", lyingLength, HttpDownload::Ending::tooLarge, 200, true, {} },
        { "not-found", FixtureResponse::text(404, "gone"), HttpDownload::Ending::finished, 404, true, {} },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const QString path = QStringLiteral("/") + QString::fromLatin1(row.name);
        server.on("GET", path, row.response);
        const HttpDownload::Answer answer = await(HttpDownload::get(QUrl(server.baseUrl().toString() + path), kLimits));
        EXPECT_EQ(answer.ending, row.ending);
        EXPECT_EQ(answer.status, row.status);
        EXPECT_EQ(answer.error != QNetworkReply::NoError, row.error);
        EXPECT_EQ(answer.body, row.body);
    }
}

TEST(HttpDownload, NoServerIsAnAnswerWithoutStatus)
{
    // Listening briefly and closing again yields a port where nothing listens, so the connection
    // is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    const HttpDownload::Answer answer = await(HttpDownload::get(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port)), kLimits));
    // A refused connection also ends as finished; the missing status is what tells it from an
    // answer of a server.
    EXPECT_EQ(answer.ending, HttpDownload::Ending::finished);
    EXPECT_FALSE(answer.status);
    EXPECT_EQ(answer.error, QNetworkReply::ConnectionRefusedError);
    EXPECT_FALSE(answer.errorString.isEmpty());
}

TEST(HttpDownload, AServerThatNeverAnswersTimesOut)
{
    FixtureServer server;
    // 100 ms in place of the 30 s of kLimits, so that the time-out comes soon.
    const HttpDownload::Answer answer = await(HttpDownload::get(hangingPage(server), { kLimit, 100ms }));
    EXPECT_EQ(answer.ending, HttpDownload::Ending::timedOut);
    EXPECT_TRUE(answer.body.isEmpty());
}

TEST(HttpDownload, CancellingAbortsTheRequestAndThrowsCancelled)
{
    FixtureServer server;
    const QUrl address = hangingPage(server);

    // A token cancelled before the call has to end the download too, not just one cancelled while
    // it runs.
    CancellationToken before;
    before.cancel();
    EXPECT_THROW(await(HttpDownload::get(address, kLimits, before)), CancelledError);

    CancellationToken during;
    // The timer fires once the event loop runs, and then waits for the request to reach the
    // server, so the cancellation meets a download under way. If no request came, the token would
    // stay uncancelled and the expected exception would be missing.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(server.waitForRequests(1, 10s));
        during.cancel();
    });
    EXPECT_THROW(await(HttpDownload::get(address, kLimits, during)), CancelledError);
}

} // namespace
} // namespace kelvra::test
