// tailscaled's answers as the daemon client reads them: bodies by length, in chunks and
// until the end, lines of the IPN bus, and every way an answer can be broken, too large or
// cut off. Each answer is also fed a byte at a time and in uneven pieces, which must read
// the same. Then the request itself against a scripted socket standing in for tailscaled.

#include "Library/engine/ZovavuTailscaleDaemonJson.h"
#include "Library/engine/ZovavuTailscaleLocalRequest.h"
#include "Library/engine/ZovavuTailscaleResponseReader.h"
#include "tests/support/TestSupport.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

using Reader = ZovavuTailscaleResponseReader;

// Everything a reader reports over the whole answer, fed in pieces of `piece` bytes (0: at once).
Reader::Progress readWhole(Reader::Kind kind, const QByteArray& answer, qsizetype piece, bool ended = true)
{
    // One reader takes the whole answer, and its steps are merged into a single Progress that can
    // be compared with that of another way of cutting the bytes.
    Reader reader(kind);
    Reader::Progress whole;
    // Lines add up over the steps, while a later body or failure replaces an earlier one. Feeding
    // goes on after a failure, so a reader that reported a second, different failure would not
    // match the expected one.
    const auto add = [&](const Reader::Progress& step) {
        whole.headRead |= step.headRead;
        whole.lines += step.lines;
        if (step.body) {
            whole.body = step.body;
        }
        if (step.failure) {
            whole.failure = step.failure;
        }
    };
    // A piece of 0 makes the step the whole answer, so the loop runs once. An empty answer skips
    // the loop, which leaves end() as the only call and also avoids a step of zero. The last piece
    // is trimmed to what is left.
    for (qsizetype at = 0; at < answer.size(); at += piece > 0 ? piece : answer.size()) {
        add(reader.read(QByteArrayView(answer).sliced(at, std::min(answer.size() - at, piece > 0 ? piece : answer.size()))));
    }
    // end() stands for the closed connection. It completes a body that has no length and turns a
    // body cut short into a failure.
    if (ended) {
        add(reader.end());
    }
    return whole;
}

// Each header passed in must bring its own line end; the one added here is the blank line that
// closes the head. With no headers at all the body runs until the connection ends.
QByteArray head(const char* headers) { return QByteArray("HTTP/1.1 200 OK\r\n") + headers + "\r\n"; }

// Every case states the body, the lines and the failure expected after the connection has closed.
// A plain answer ends in a body or a failure; a stream delivers lines, and its end is itself a
// failure.
TEST(ZovavuTailscaleResponseReader, ReadsEveryFramingAlikeHoweverTheBytesCome)
{
    // These 3 MiB are 300000 in hexadecimal, the chunk size its case announces.
    const QByteArray big(3 * 1024 * 1024, 'b');
    // Chunk sizes are hexadecimal: A stands for the 10 bytes of ", chunked!", and 1000001 is
    // 16777217, one more than the bound. In the IPN bus case the second chunk starts with an empty
    // line, which is not reported. Bytes beyond a Content-Length are ignored, so "hello and more"
    // with a length of 5 reads as "hello".
    const struct {
        const char* name;
        Reader::Kind kind;
        QByteArray answer;
        std::optional<QByteArray> body;
        QList<QByteArray> lines;
        std::optional<Reader::Failure> failure;
    } cases[] = {
        { "a length", Reader::Kind::plain, head("Content-Length: 5\r\n") + "hello and more", "hello", {}, {} },
        { "chunks with extensions", Reader::Kind::plain,
            head("Transfer-Encoding: chunked\r\n") + "5;name=x\r\nhello\r\nA\r\n, chunked!\r\n0\r\n\r\n", "hello, chunked!", {}, {} },
        { "until the end", Reader::Kind::plain, head("") + "all of it", "all of it", {}, {} },
        { "a large body in chunks", Reader::Kind::plain, head("Transfer-Encoding: chunked\r\n") + "300000\r\n" + big + "\r\n0\r\n\r\n", big, {}, {} },
        { "a refusal", Reader::Kind::plain, "HTTP/1.1 403 Forbidden\r\nContent-Length: 6\r\n\r\ndenied", {}, {},
            Reader::Failure { 403, ZovavuTailscaleDaemonJson::errorText(403, "denied") } },
        { "the IPN bus in chunks", Reader::Kind::stream,
            head("Transfer-Encoding: chunked\r\n") + "8\r\n{\"a\":1}\n\r\n9\r\n\n{\"b\":2}\n\r\n", {}, { "{\"a\":1}", "{\"b\":2}" },
            Reader::Failure { 200, QStringLiteral("tailscaled ended the IPN bus.") } },
        { "the largest chunk size number", Reader::Kind::plain, head("Transfer-Encoding: chunked\r\n") + "7fffffffffffffff\r\nxx", {}, {},
            Reader::Failure { 0, QStringLiteral("tailscaled sent a broken chunk.") } },
        { "a chunk larger than a body may be", Reader::Kind::stream, head("Transfer-Encoding: chunked\r\n") + "1000001\r\nxx", {}, {},
            Reader::Failure { 200, QStringLiteral("tailscaled sent a chunk of more than 16777216 bytes.") } },
        { "a chunk size that is no number", Reader::Kind::plain, head("Transfer-Encoding: chunked\r\n") + "-5\r\nxx", {}, {},
            Reader::Failure { 0, QStringLiteral("tailscaled sent a broken chunk.") } },
        { "a chunk size line that never ends", Reader::Kind::plain, head("Transfer-Encoding: chunked\r\n") + QByteArray(2000, '1'), {}, {},
            Reader::Failure { 0, QStringLiteral("tailscaled sent a broken chunk.") } },
        { "a chunk without its line end", Reader::Kind::plain, head("Transfer-Encoding: chunked\r\n") + "2\r\nabXY1\r\n", {}, {},
            Reader::Failure { 0, QStringLiteral("tailscaled sent a broken chunk.") } },
        { "chunks cut off", Reader::Kind::plain, head("Transfer-Encoding: chunked\r\n") + "5\r\nhello\r\n", {}, {},
            Reader::Failure { 0, QStringLiteral("tailscaled closed the connection in the middle of its answer.") } },
        { "a length cut off", Reader::Kind::plain, head("Content-Length: 10\r\n") + "hello", {}, {},
            Reader::Failure { 0, QStringLiteral("tailscaled closed the connection in the middle of its answer.") } },
        { "a head that never ends", Reader::Kind::plain, "HTTP/1.1 200 OK\r\n" + QByteArray(70 * 1024, 'h'), {}, {},
            Reader::Failure { 0, QStringLiteral("tailscaled sent an answer that is not HTTP.") } },
        { "no HTTP", Reader::Kind::plain, "SSH-2.0-OpenSSH\r\n\r\n", {}, {}, Reader::Failure { 0, QStringLiteral("tailscaled sent an answer that is not HTTP.") } },
        { "nothing", Reader::Kind::plain, "", {}, {}, Reader::Failure { 0, QStringLiteral("tailscaled closed the connection without an answer.") } },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // The answer read in one go is checked against the table first, and then serves as the
        // reference for the cut-up readings.
        const Reader::Progress atOnce = readWhole(entry.kind, entry.answer, 0);
        EXPECT_EQ(atOnce.body, entry.body);
        EXPECT_EQ(atOnce.lines, entry.lines);
        EXPECT_EQ(atOnce.failure, entry.failure) << (atOnce.failure ? atOnce.failure->message.toStdString() : std::string("none"));
        // This leaves out only the 3 MiB body, which would take over three million calls. The 70
        // KiB head is still fed byte by byte.
        if (entry.answer.size() < 100000) {
            EXPECT_EQ(readWhole(entry.kind, entry.answer, 1), atOnce) << "a byte at a time";
        }
        // 4093 is no power of two, so the cuts drift against round sizes. Answers shorter than
        // that arrive whole, and the check matters for the large body and the endless head.
        EXPECT_EQ(readWhole(entry.kind, entry.answer, 4093), atOnce) << "in uneven pieces";
    }
}

TEST(ZovavuTailscaleResponseReader, AChunkThatDoesNotEndIsTakenInAsItComes)
{
    // The IPN bus announces one chunk nearly as large as a body may be, then sends lines in it.
    Reader reader(Reader::Kind::stream);
    // fffff0 is 16777200, 16 bytes below the bound, so the size line is accepted.
    reader.read(head("Transfer-Encoding: chunked\r\n") + "fffff0\r\n");
    // A line has 8 bytes with its line end, so one read brings 65536 bytes. The 64 reads make 4
    // MiB, about a quarter of the announced chunk, which therefore never completes during the
    // test.
    const QByteArray lines = QByteArray("{\"n\":1}\n").repeated(8192);
    qsizetype delivered = 0;
    for (int i = 0; i < 64; ++i) {
        const Reader::Progress step = reader.read(lines);
        ASSERT_FALSE(step.failure.has_value());
        delivered += step.lines.size();
        // Each read ends on a line end, so next to nothing should remain in the buffer. A reader
        // that waited for the chunk's end would hold 65536 bytes after the first read already.
        EXPECT_LT(reader.bufferedBytes(), 1024) << "the chunk is held until it ends";
    }
    EXPECT_EQ(delivered, 64 * 8192);

    // A line that never ends is refused once it passes the bound, not held without end.
    Reader endless(Reader::Kind::stream);
    // Without a length or chunks the bytes count as lines right away, so the bound on a line is
    // the one that applies.
    endless.read(head(""));
    const QByteArray piece(1024 * 1024, 'x');
    std::optional<Reader::Failure> failure;
    // Sixteen pieces of 1 MiB make exactly 16777216 bytes, and the next one goes past that. Twenty
    // rounds are enough to get there and keep the loop finite if no failure comes.
    for (int i = 0; i < 20 && !failure; ++i) {
        failure = endless.read(piece).failure;
    }
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->message, QStringLiteral("tailscaled sent a line longer than 16777216 bytes."));
    // The refused line is let go as well, so the failed reader does not keep its 16 MiB.
    EXPECT_EQ(endless.bufferedBytes(), 0);
}

// The request against a socket that answers with scripted bytes, the way tailscaled would.
class TailscaleLocalRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_path = m_folder.filePath(QStringLiteral("tailscaled.sock"));
        // The request is not told a path; this variable leads it to the test's socket and has to
        // be set before the request is made.
        qputenv("KELVRA_TAILSCALED_SOCKET", QFile::encodeName(m_path));
        ASSERT_TRUE(m_server.listen(m_path));
    }
    // The environment outlives the test, and a later one would otherwise look for a socket that
    // has gone.
    void TearDown() override { qunsetenv("KELVRA_TAILSCALED_SOCKET"); }

    // Both stay empty if neither signal arrives in time, and the tests' comparison with an
    // expected failure text then fails.
    struct Outcome {
        std::optional<QByteArray> body;
        std::optional<QString> failure;
    };

    // Answers the request's connection with `answer`, then closes it when `close` says so.
    Outcome answer(const QByteArray& answer, bool close)
    {
        QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [&] {
            // The scripted bytes are written as soon as the client connects, without reading its
            // request.
            QLocalSocket* connection = m_server.nextPendingConnection();
            connection->write(answer);
            // disconnectFromServer() sends what is still waiting to be written before it closes,
            // so the client gets the whole answer and then the end.
            if (close) {
                connection->disconnectFromServer();
            }
        });
        ZovavuTailscaleLocalRequest request(ZovavuTailscaleLocalRequest::Kind::plain, "GET", "/localapi/v0/status", {});
        Outcome outcome;
        // Both signals are connected before start(), so that an early failure is not missed.
        QObject::connect(&request, &ZovavuTailscaleLocalRequest::finished, [&](int, const QByteArray& body) { outcome.body = body; });
        QObject::connect(&request, &ZovavuTailscaleLocalRequest::failed, [&](int, const QString& message) { outcome.failure = message; });
        request.start();
        waitUntil([&] { return outcome.body || outcome.failure; }, std::chrono::seconds(30));
        return outcome;
    }

    // Members are destroyed in reverse order: the server goes first, and the folder that holds its
    // socket is removed after it.
    QTemporaryDir m_folder;
    QString m_path;
    QLocalServer m_server;
};

// The one chunk is complete, but the closing chunk of size 0 is missing. Handing out "hello" as
// the body would pass off a cut answer as a whole one.
TEST_F(TailscaleLocalRequestTest, AChunkedAnswerCutOffIsAFailureNotAShorterBody)
{
    const Outcome outcome = answer(head("Transfer-Encoding: chunked\r\n") + "5\r\nhello\r\n", true);
    EXPECT_FALSE(outcome.body.has_value()) << outcome.body.value_or(QByteArray()).toStdString();
    EXPECT_EQ(outcome.failure, QStringLiteral("tailscaled closed the connection in the middle of its answer."));
}

TEST_F(TailscaleLocalRequestTest, AnOverlongChunkIsRefusedAtItsSizeLine)
{
    // The daemon's connection stays open: the refusal comes from the size line alone, not
    // from the time limit after buffering what follows.
    const Outcome outcome = answer(head("Transfer-Encoding: chunked\r\n") + "7fffffffffffffff\r\n" + QByteArray(64 * 1024, 'x'), false);
    EXPECT_FALSE(outcome.body.has_value());
    EXPECT_EQ(outcome.failure, QStringLiteral("tailscaled sent a broken chunk."));
}

} // namespace
} // namespace kelvra::test
