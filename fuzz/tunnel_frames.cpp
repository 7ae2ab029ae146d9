// What arrives on the tunnel socket, from either end: the stream cut into pieces anywhere,
// read by the frame reader (whole messages or the protocol error, never more than the frame
// limit held), and every value the codec reads from a message written back and read again
// unchanged.
//
// Input: a piece length byte, then that many bytes, repeated.

#include "Library/tunnel/TunnelCodec.h"
#include "Library/tunnel/TunnelError.h"
#include "Library/tunnel/TunnelProtocol.h"
#include "fuzz/FuzzSupport.h"

#include <QJsonDocument>

using namespace kelvra;

namespace {

// A message through the codec: read, written into a frame, read from it again.
QJsonObject throughFrame(const QJsonObject& object)
{
    // A new reader holds nothing else, so one next() must yield this very message; an empty result
    // means the frame just encoded was not taken as complete.
    TunnelProtocol::FrameReader reader;
    reader.append(TunnelProtocol::encodeFrame(object));
    const std::optional<QJsonObject> again = reader.next();
    KELVRA_FUZZ_REQUIRE(again.has_value(), fuzz::shown(QJsonDocument(object).toJson()));
    return *again;
}

// Compares the two decoded values, not the JSON, because a message may hold members that decoding
// ignores and so need not equal what encode writes. Value is named by the caller; the two
// callables are deduced.
template <typename Value, typename Decode, typename Encode>
void requireStable(const QJsonObject& message, Decode decode, Encode encode, const char* what)
{
    const Value value = decode(message);
    const Value again = decode(throughFrame(encode(value)));
    KELVRA_FUZZ_REQUIRE(again == value, QStringLiteral("%1 of %2").arg(QLatin1String(what), fuzz::shown(QJsonDocument(message).toJson())));
}

void checkCodec(const QJsonObject& message)
{
    using namespace TunnelCodec;
    // The list codecs work on arrays while a frame carries an object, so wrapped puts the array
    // under a key and member takes it out again; both need the same key. A missing or mistyped
    // member becomes an empty array.
    const auto wrapped = [](const char* key) {
        return [key](const QJsonArray& array) { return QJsonObject { { QLatin1String(key), array } }; };
    };
    const auto member = [](const char* key) {
        return [key](const QJsonObject& o) { return o.value(QLatin1String(key)).toArray(); };
    };
    // encode is overloaded, so its bare name cannot be passed; the lambda lets the type of v
    // select the overload.
    requireStable<ZovavuStatusMessage>(message, decodeStatus, [](const auto& v) { return encode(v); }, "status");
    requireStable<QList<ZovavuOutboundGroup>>(message, [&](const QJsonObject& o) { return decodeGroups(member("groups")(o)); },
        [&](const auto& v) { return wrapped("groups")(encode(v)); }, "groups");
    requireStable<QList<ZovavuOutboundGroupItem>>(message, [&](const QJsonObject& o) { return decodeItems(member("outbounds")(o)); },
        [&](const auto& v) { return wrapped("outbounds")(encode(v)); }, "outbounds");
    requireStable<QList<ZovavuLogEntry>>(message, [&](const QJsonObject& o) { return decodeLogs(member("entries")(o)); },
        [&](const auto& v) { return wrapped("entries")(encode(v)); }, "logs");
    requireStable<ZovavuConnectionEvents>(message, decodeConnectionEvents, [](const auto& v) { return encode(v); }, "connections");
    requireStable<ZovavuSystemProxyStatus>(message, decodeSystemProxyStatus, [](const auto& v) { return encode(v); }, "system proxy");
    requireStable<KelvraLatencyProbeRequest>(message, decodeProbeRequest, [](const auto& v) { return encode(v); }, "probe request");
    requireStable<KelvraLatencyProbeResponse>(message, decodeProbeResponse, [](const auto& v) { return encode(v); }, "probe response");
    requireStable<KelvraAppFilterStatus>(message, decodeAppFilterStatus, [](const auto& v) { return encode(v); }, "filter status");
    if (const auto command = commandFromName(message.value(QLatin1String("method")).toString())) {
        KELVRA_FUZZ_REQUIRE(commandFromName(commandName(*command)) == command, QStringLiteral("command name"));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TunnelProtocol::FrameReader reader;
    size_t at = 0;
    try {
        while (at < size) {
            // A length of 0 takes all that is left, and the length byte itself is not counted:
            // with size 10 and at 0, a 3 takes three bytes and moves at to 4, while a 0 takes nine
            // and ends the loop.
            const size_t piece = std::min<size_t>(size - at - 1, data[at] == 0 ? size : data[at]);
            reader.append(fuzz::bytes(data + at + 1, piece).toByteArray());
            at += 1 + piece;
            // One piece may complete several frames or none, so the reader is drained before more
            // is appended.
            while (const std::optional<QJsonObject> message = reader.next()) {
                checkCodec(*message);
                for (const char* part : { "params", "result", "data" }) {
                    checkCodec(message->value(QLatin1String(part)).toObject());
                }
            }
        }
    } catch (const TunnelError& error) {
        // The try block encloses the whole loop, so the first error ends the run and the bytes
        // after it are not read.
        KELVRA_FUZZ_REQUIRE(error.code() == TunnelError::protocolError, error.description());
    }
    return 0;
}
