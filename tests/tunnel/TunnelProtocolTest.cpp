// Framing of the tunnel socket protocol.

#include "Library/tunnel/TunnelCodec.h"
#include "Library/tunnel/TunnelError.h"
#include "Library/tunnel/TunnelProtocol.h"

#include <QJsonDocument>
#include <QtEndian>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

// Puts a length prefix of the caller's choice before the body, which lets a test declare a size
// that disagrees with the bytes that follow. The prefix is four bytes, big-endian: rawFrame(5,
// "hello") yields 00 00 00 05 and then the five letters.
QByteArray rawFrame(quint32 length, const QByteArray& body)
{
    QByteArray frame(4, Qt::Uninitialized);
    qToBigEndian<quint32>(length, frame.data());
    return frame + body;
}

TEST(TunnelProtocolTest, FramesSurviveBeingSplitAndJoined)
{
    const QJsonObject first = TunnelProtocol::request(1, QStringLiteral("tunnel.status"), {});
    const QJsonObject second = TunnelProtocol::event(QStringLiteral("status"), TunnelCodec::encode(ZovavuStatusMessage { 1024, 3 }));
    const QByteArray stream = TunnelProtocol::encodeFrame(first) + TunnelProtocol::encodeFrame(second);
    TunnelProtocol::FrameReader reader;
    QList<QJsonObject> received;
    // Feeding single bytes puts a split at every position, including inside a length prefix and
    // right at the border between the two frames.
    for (char byte : stream) {
        reader.append(QByteArray(1, byte));
        while (auto message = reader.next()) {
            received.append(*message);
        }
    }
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0], first);
    EXPECT_EQ(received[1], second);
    EXPECT_EQ(received[0].value(QStringLiteral("version")).toInt(), TunnelProtocol::kVersion);
    EXPECT_EQ(TunnelCodec::decodeStatus(received[1].value(QStringLiteral("data")).toObject()).memory, 1024);
}

TEST(TunnelProtocolTest, BadFramesAreRejected)
{
    const struct {
        const char* name;
        // The oversized case carries only two body bytes, so the reader has to throw on the
        // declared length alone; waiting for the rest would fail the test.
        QByteArray bytes;
    } cases[] = {
        { "empty frame", rawFrame(0, {}) },
        { "oversized frame", rawFrame(TunnelProtocol::kMaxFrameBytes + 1, "{}") },
        { "not JSON", rawFrame(5, "hello") },
        { "JSON array", rawFrame(2, "[]") },
    };
    for (const auto& entry : cases) {
        // A new reader for each case keeps leftover bytes of one bad frame out of the next.
        TunnelProtocol::FrameReader reader;
        reader.append(entry.bytes);
        EXPECT_THROW(reader.next(), TunnelError) << entry.name;
    }
}

TEST(TunnelProtocolTest, AnIncompleteFrameWaitsForMoreBytes)
{
    const QByteArray frame = TunnelProtocol::encodeFrame(TunnelProtocol::reply(3, { { "status", 3 } }));
    TunnelProtocol::FrameReader reader;
    reader.append(frame.left(frame.size() - 1));
    EXPECT_FALSE(reader.next().has_value());
    // Only the missing byte is appended, so this passes only if the reader kept the earlier bytes
    // after returning nothing.
    reader.append(frame.right(1));
    EXPECT_TRUE(reader.next().has_value());
}

TEST(TunnelProtocolTest, ProbeAnswersKeepOptionalFieldsAbsent)
{
    KelvraLatencyProbeResponse response;
    response.succeeded = true;
    response.startNs = 42;
    response.latencyMs = 17;
    response.stateEvents = { { QStringLiteral("ready"), 50 } };
    response.batchID = QStringLiteral("b");
    const auto decoded = TunnelCodec::decodeProbeResponse(TunnelCodec::encode(response));
    EXPECT_EQ(decoded, response);
    // Checked apart from the equality above, so that absence is asserted on the decoded value
    // itself.
    EXPECT_FALSE(decoded.localEndpoint.has_value());
    EXPECT_FALSE(decoded.endNs.has_value());
}

} // namespace
} // namespace kelvra::test
