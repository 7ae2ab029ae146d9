/*
 * Turns a list of server profiles into one JSON envelope and back. encode() builds a single buffer
 * of digest prefix plus entries text, hashes the whole of it, then writes the entries part as
 * Base64 into the envelope by hand. decode() goes the other way: it parses the envelope, checks
 * version, owner, age and digest, and only then parses the entries. Both directions take the
 * hashed prefix from digestPrefix(), which is what keeps their digests comparable. The functions
 * share no state, and the caller passes in the clock.
 */
#include "ApplicationLibrary/catalog/KelvraCatalogCacheCodec.h"

#include "Library/core/CanonicalJson.h"
#include "Library/core/JsonError.h"
#include "Library/core/JsonMembers.h"
#include "Library/core/JsonNumbers.h"
#include "Library/core/Sha256.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace kelvra::KelvraCatalogCacheCodec {
namespace {

using Json = nlohmann::json;

// A JSON number that is a whole number of 64 bits (1.0 counts, 1.5 does not).
std::optional<qint64> wholeNumber(const Json& value) { return JsonNumbers::int64(value, JsonNumbers::Fraction::refuse); }

// Missing and null: absent. A present value that `read` refuses: `ok` turns false.
template <typename T, typename Read>
std::optional<T> optionalMember(const Json& object, const char* key, bool& ok, Read read)
{
    // `ok` is only ever lowered, so one flag can collect the outcome of several reads and be
    // tested once at the end.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    std::optional<T> value = read(*it);
    ok = ok && value.has_value();
    return value;
}

// An absent value writes no key at all, which optionalMember() reads back as absent.
void putText(Json& json, const char* key, const std::optional<QString>& value)
{
    if (value) {
        json[key] = value->toStdString();
    }
}

Json entryJson(const KelvraServerProfile& entry)
{
    Json json = {
        { "id", entry.id.toStdString() },
        { "countryName", entry.countryName.toStdString() },
        { "vlessUri", entry.vlessUri.toStdString() },
    };
    putText(json, "countryCode", entry.countryCode);
    putText(json, "probeHost", entry.probeHost);
    putText(json, "probeServerName", entry.probeServerName);
    putText(json, "serverLoadLevel", entry.serverLoadLevel);
    if (entry.probePort) {
        json["probePort"] = *entry.probePort;
    }
    // JSON has no number for NaN or infinity, so such a load stops the whole encode with an
    // exception.
    if (entry.serverLoadMbps) {
        if (!std::isfinite(*entry.serverLoadMbps)) {
            throw JsonError::notFiniteServerLoad();
        }
        json["serverLoadMbps"] = *entry.serverLoadMbps;
    }
    return json;
}

// The three required members must be strings. An optional member may be missing or null, but one
// of the wrong type rejects the entry: a probePort of 443.5 fails wholeNumber, turns `ok` false
// and gives nothing back.
std::optional<KelvraServerProfile> entryFromJson(const Json& json)
{
    if (!json.is_object()) {
        return std::nullopt;
    }
    const std::optional<QString> id = JsonMembers::string(json, "id");
    const std::optional<QString> countryName = JsonMembers::string(json, "countryName");
    const std::optional<QString> vlessUri = JsonMembers::string(json, "vlessUri");
    if (!id || !countryName || !vlessUri) {
        return std::nullopt;
    }
    bool ok = true;
    KelvraServerProfile entry;
    entry.id = *id;
    entry.countryName = *countryName;
    entry.vlessUri = *vlessUri;
    entry.countryCode = optionalMember<QString>(json, "countryCode", ok, JsonMembers::asString);
    entry.probeHost = optionalMember<QString>(json, "probeHost", ok, JsonMembers::asString);
    entry.probePort = optionalMember<qint64>(json, "probePort", ok, wholeNumber);
    entry.probeServerName = optionalMember<QString>(json, "probeServerName", ok, JsonMembers::asString);
    entry.serverLoadMbps = optionalMember<double>(json, "serverLoadMbps", ok, JsonMembers::asNumber);
    entry.serverLoadLevel = optionalMember<QString>(json, "serverLoadLevel", ok, JsonMembers::asString);
    return ok ? std::optional(std::move(entry)) : std::nullopt;
}

std::optional<Envelope> envelopeFromBytes(const QByteArray& bytes)
{
    // With exceptions switched off, malformed text yields a discarded value, which is_object()
    // turns away like any other non-object.
    const Json json = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!json.is_object()) {
        return std::nullopt;
    }
    const auto version = json.find("version");
    const auto savedAt = json.find("savedAtMs");
    const std::optional<QString> owner = JsonMembers::string(json, "ownerID");
    const std::optional<QString> sha256 = JsonMembers::string(json, "sha256");
    const std::optional<QString> entries = JsonMembers::string(json, "entries");
    if (version == json.end() || savedAt == json.end() || !owner || !sha256 || !entries) {
        return std::nullopt;
    }
    const std::optional<qint64> versionNumber = wholeNumber(*version);
    const std::optional<qint64> savedAtMs = wholeNumber(*savedAt);
    // Strict decoding: without this option Qt skips characters outside the alphabet, and altered
    // text could still decode.
    const auto decoded = QByteArray::fromBase64Encoding(entries->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!versionNumber || !savedAtMs || !decoded) {
        return std::nullopt;
    }
    return Envelope { *versionNumber, *owner, *savedAtMs, *sha256, *decoded };
}

constexpr qsizetype kReservedBytesPerEntry = 512;

// Part of the stored format: any change to these bytes makes the digest of every cache already
// saved fail to match.
QByteArray digestPrefix(const QString& ownerID, qint64 savedAtMs)
{
    return QByteArrayLiteral("kelvra.catalog.v1\n") + ownerID.toUtf8() + '\n' + QByteArray::number(savedAtMs) + '\n';
}

// Rounds up to whole groups of three bytes, four characters each: 4 bytes give 6 / 3 * 4 = 8
// characters, and 0 bytes give 0.
qsizetype base64Size(qsizetype bytes) { return (bytes + 2) / 3 * 4; }

// Standard Base64 with padding, as a canonical JSON string's content writes it: "/" is the
// one character of the alphabet that is escaped ("\/").
void appendCanonicalBase64(QByteArrayView bytes, QByteArray& out)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    const qsizetype start = out.size();
    // Sized for the worst case, in which every character needs a backslash, so the cursor needs no
    // bounds checks; the truncate at the end cuts off what was not used.
    out.resize(start + 2 * base64Size(size));
    char* cursor = out.data() + start;
    const auto put = [&cursor](unsigned sextet) {
        if (sextet == 63) {
            *cursor++ = '\\';
        }
        *cursor++ = alphabet[sextet];
    };
    qsizetype i = 0;
    for (; i + 3 <= size; i += 3) {
        // Three bytes become one 24-bit number, read out as four 6-bit indexes. The bytes 77, 97,
        // 110 give 19, 22, 5, 46, written "TWFu".
        const unsigned group = unsigned(in[i]) << 16 | unsigned(in[i + 1]) << 8 | in[i + 2];
        put(group >> 18);
        put(group >> 12 & 63);
        put(group >> 6 & 63);
        put(group & 63);
    }
    // One or two bytes can remain. Missing bytes count as zero bits and the group is padded to
    // four characters: a single 77 gives 19 and 16, written "TQ==", while two bytes give three
    // characters and one "=".
    if (const qsizetype left = size - i; left > 0) {
        const unsigned group = unsigned(in[i]) << 16 | (left == 2 ? unsigned(in[i + 1]) << 8 : 0u);
        put(group >> 18);
        put(group >> 12 & 63);
        if (left == 2) {
            put(group >> 6 & 63);
        } else {
            *cursor++ = '=';
        }
        *cursor++ = '=';
    }
    out.truncate(cursor - out.constData());
}

// A difference that does not fit in 64 bits lies far beyond either bound.
bool isWithinTimeWindow(qint64 savedAtMs, qint64 nowMs)
{
    // The smaller time is always subtracted from the larger, so the difference is never negative.
    // Both limits are inclusive: a save time 60000 ms ahead passes, 60001 ms does not. The builtin
    // returns true on overflow, which counts as outside the window.
    qint64 difference = 0;
    if (savedAtMs > nowMs) {
        return !__builtin_sub_overflow(savedAtMs, nowMs, &difference) && difference <= kMaximumFutureMs;
    }
    return !__builtin_sub_overflow(nowMs, savedAtMs, &difference) && difference <= kMaximumAgeMs;
}

} // namespace

QString digest(const QByteArray& entries, const QString& ownerID, qint64 savedAtMs)
{
    QByteArray input = digestPrefix(ownerID, savedAtMs);
    input += entries;
    return Sha256::hex(input);
}

// A catalog of thousands of servers makes megabytes of text; every such buffer is mapped
// fresh and faulted in on each save, so the entries are written once, right after the
// digest's prefix, and their Base64 straight into the envelope.
QByteArray encode(const QList<KelvraServerProfile>& profiles, const QString& ownerID, qint64 nowMs)
{
    Json list = Json::array();
    for (const KelvraServerProfile& profile : profiles) {
        list.push_back(entryJson(profile));
    }
    QByteArray digestInput = digestPrefix(ownerID, nowMs);
    const qsizetype prefixSize = digestInput.size();
    // Regrowing a text of megabytes copied it over and over; an entry takes a few hundred bytes.
    digestInput.reserve(prefixSize + kReservedBytesPerEntry * profiles.size());
    // Appends behind the prefix already in the buffer, so the digest covers prefix and entries
    // without joining two large texts.
    CanonicalJson::append(list, digestInput);
    const QString sha256 = Sha256::hex(digestInput);
    // A view into digestInput, not a copy: taken only after the last append, and the buffer must
    // stay unchanged until the Base64 is written.
    const QByteArrayView entries = QByteArrayView(digestInput).sliced(prefixSize);

    // The canonical form of the envelope: members in key order, and "entries" sorts first.
    const QByteArray rest = CanonicalJson::write(Json {
        { "version", 1 },
        { "ownerID", ownerID.toStdString() },
        { "savedAtMs", nowMs },
        { "sha256", sha256.toStdString() },
    });
    QByteArray envelope;
    // Room for every Base64 character escaped; pages never written are never faulted in.
    envelope.reserve(16 + 2 * base64Size(entries.size()) + rest.size());
    envelope.append("{\"entries\":\"");
    appendCanonicalBase64(entries, envelope);
    envelope.append("\",");
    // `rest` is a complete object of its own; its opening brace is dropped because the envelope
    // already has one, and its closing brace ends the envelope.
    envelope.append(QByteArrayView(rest).sliced(1));
    return envelope;
}

std::optional<QList<KelvraServerProfile>> decode(const QByteArray& bytes, const QString& ownerID, qint64 nowMs)
{
    // Without this check an envelope saved under an empty owner would match a caller who has none.
    if (ownerID.isEmpty()) {
        return std::nullopt;
    }
    const std::optional<Envelope> envelope = envelopeFromBytes(bytes);
    // The order matters: the envelope must be present before its members are read, and the digest,
    // which hashes all the entries, comes after the cheap comparisons.
    if (!envelope || envelope->version != 1 || envelope->ownerID != ownerID || !isWithinTimeWindow(envelope->savedAtMs, nowMs)
        || digest(envelope->entries, envelope->ownerID, envelope->savedAtMs) != envelope->sha256) {
        return std::nullopt;
    }
    const Json list = Json::parse(envelope->entries.begin(), envelope->entries.end(), nullptr, false);
    // encode() accepts an empty list, but its result is refused here, so an empty catalog does not
    // survive a round trip.
    if (!list.is_array() || list.empty()) {
        return std::nullopt;
    }
    QList<KelvraServerProfile> profiles;
    for (const Json& item : list) {
        // One unreadable entry refuses the whole list; a shortened catalog is never returned.
        std::optional<KelvraServerProfile> entry = entryFromJson(item);
        if (!entry) {
            return std::nullopt;
        }
        profiles.append(std::move(*entry));
    }
    return profiles;
}

} // namespace kelvra::KelvraCatalogCacheCodec
