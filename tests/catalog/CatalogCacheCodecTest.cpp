/*
 * Tests the encoding of a server list into a cache envelope and the strict checks made on reading
 * it back. Profiles become a JSON list, which is stored as Base64 next to a version, an owner, a
 * save time and a SHA-256 digest over owner, time and list. Most refusal cases either alter a
 * valid envelope or use envelopeAround to wrap chosen entries with a matching digest, so that a
 * later check is the one that fails. The current time is always passed in, so no result depends on
 * the clock.
 */
#include "ApplicationLibrary/catalog/KelvraCatalogCacheCodec.h"
#include "Library/core/CanonicalJson.h"
#include "Library/core/Sha256.h"

#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>

using namespace kelvra;
namespace Codec = kelvra::KelvraCatalogCacheCodec;

namespace {

const QString kOwner = QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0");
constexpr qint64 kSavedAt = 1'700'000'000'000;

// One profile has every optional field and the other has none. The second also has an empty link
// and a name outside ASCII, and both must survive the round trip.
QList<KelvraServerProfile> sampleProfiles()
{
    KelvraServerProfile full { QStringLiteral("de-1"), QStringLiteral("Germany#2"), QStringLiteral("vless://a@b:443/x"),
        QStringLiteral("de"), QStringLiteral("probe.example"), 8443, 12.25, QStringLiteral("low"), QStringLiteral("sni.example") };
    KelvraServerProfile bare { QStringLiteral("nl"), QStringLiteral("Нидерланды"), QString(), std::nullopt, std::nullopt,
        std::nullopt, std::nullopt, std::nullopt, std::nullopt };
    return { full, bare };
}

nlohmann::json envelopeOf(const QByteArray& bytes) { return nlohmann::json::parse(bytes.begin(), bytes.end()); }

// Returns the decoded bytes, which are what the digest covers, not the Base64 text.
QByteArray entriesOf(const nlohmann::json& envelope)
{
    return QByteArray::fromBase64(QByteArray::fromStdString(envelope["entries"].get<std::string>()));
}

// An envelope around `entries` whose digest is right.
QByteArray envelopeAround(const QByteArray& entries, const QString& owner = kOwner, qint64 savedAt = kSavedAt)
{
    return CanonicalJson::write(nlohmann::json {
        { "version", 1 },
        { "ownerID", owner.toStdString() },
        { "savedAtMs", savedAt },
        { "sha256", Codec::digest(entries, owner, savedAt).toStdString() },
        { "entries", entries.toBase64().toStdString() },
    });
}

} // namespace

TEST(CatalogCacheCodec, RoundTripsWithinTheTimeWindow)
{
    const QByteArray bytes = Codec::encode(sampleProfiles(), kOwner, kSavedAt);
    // Both ends of the window are inclusive: an age of exactly kMaximumAgeMs is accepted, and so
    // is a save time exactly kMaximumFutureMs ahead of now. The two checks after the loop go one
    // millisecond further and must fail.
    for (const qint64 now : { kSavedAt, kSavedAt + 1, kSavedAt + Codec::kMaximumAgeMs, kSavedAt - Codec::kMaximumFutureMs }) {
        SCOPED_TRACE(now - kSavedAt);
        EXPECT_EQ(Codec::decode(bytes, kOwner, now), sampleProfiles());
    }
    EXPECT_FALSE(Codec::decode(bytes, kOwner, kSavedAt + Codec::kMaximumAgeMs + 1));
    EXPECT_FALSE(Codec::decode(bytes, kOwner, kSavedAt - Codec::kMaximumFutureMs - 1));
}

TEST(CatalogCacheCodec, WritesTheDocumentedForm)
{
    const nlohmann::json envelope = envelopeOf(Codec::encode(sampleProfiles(), kOwner, kSavedAt));
    std::vector<std::string> keys;
    for (auto it = envelope.begin(); it != envelope.end(); ++it) {
        keys.push_back(it.key());
    }
    // nlohmann::json iterates over object keys in sorted order, so this checks which members
    // exist, not their order in the bytes.
    EXPECT_EQ(keys, (std::vector<std::string> { "entries", "ownerID", "savedAtMs", "sha256", "version" }));
    EXPECT_EQ(envelope["version"], 1);
    EXPECT_EQ(envelope["savedAtMs"], kSavedAt);

    const QByteArray entries = entriesOf(envelope);
    EXPECT_EQ(QString::fromStdString(envelope["sha256"].get<std::string>()), Codec::digest(entries, kOwner, kSavedAt));
    const nlohmann::json list = nlohmann::json::parse(entries.begin(), entries.end());
    EXPECT_EQ(list[0]["probePort"], 8443);
    // 12.25 has an exact binary form, so comparing for equality is reliable.
    EXPECT_EQ(list[0]["serverLoadMbps"], 12.25);
    // Absent fields have no key at all.
    EXPECT_EQ(list[1].size(), 3u);
    EXPECT_FALSE(list[1].contains("countryCode"));
}

// The envelope is assembled around entries written once, with their Base64 written
// straight into it: its bytes stay those of the canonical writer for entries of every
// length (all three Base64 tails) and with "/" in the Base64.
TEST(CatalogCacheCodec, TheEnvelopeIsTheCanonicalTextOfItsMembers)
{
    QList<KelvraServerProfile> profiles;
    // Round i encodes i profiles, so the first round covers an empty list.
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const QByteArray bytes = Codec::encode(profiles, kOwner, kSavedAt);
        const QByteArray entries = entriesOf(envelopeOf(bytes));
        // envelopeAround goes through CanonicalJson::write, which makes it the reference for the
        // bytes encode assembles itself.
        EXPECT_EQ(bytes, envelopeAround(entries));
        profiles.append(sampleProfiles()[i % 2]);
        profiles.last().id += QString(i, QLatin1Char('?'));
    }
    // Guards the loop above: without a slash in the Base64, the escaping would go untested.
    EXPECT_TRUE(Codec::encode(profiles, kOwner, kSavedAt).contains("\\/")) << "no escaped slash was tried";
}

TEST(CatalogCacheCodec, TheDigestCoversOwnerTimeAndEntriesBytes)
{
    // "kelvra.catalog.v1\n" + owner + "\n" + time + "\n" + entries.
    EXPECT_EQ(Codec::digest("[]", QStringLiteral("o"), -5), Sha256::hex(QByteArrayLiteral("kelvra.catalog.v1\no\n-5\n[]")));
    // Each of these three changes a single input: the time, the entries, then the owner. The extra
    // space leaves the JSON value the same, so the digest must work on raw bytes.
    EXPECT_NE(Codec::digest("[]", QStringLiteral("o"), 5), Codec::digest("[]", QStringLiteral("o"), -5));
    EXPECT_NE(Codec::digest("[]", QStringLiteral("o"), 5), Codec::digest("[] ", QStringLiteral("o"), 5));
    EXPECT_NE(Codec::digest("[]", QStringLiteral("o"), 5), Codec::digest("[]", QStringLiteral("p"), 5));
    // 32 bytes of SHA-256 as hex digits.
    EXPECT_EQ(Codec::digest("[]", QStringLiteral("o"), 5).size(), 64);
}

TEST(CatalogCacheCodec, RefusesEnvelopesOfAnotherOwnerOrWithoutOne)
{
    const QByteArray bytes = Codec::encode(sampleProfiles(), kOwner, kSavedAt);
    // Owners are compared with case, and kOwner contains letters, so its upper-case form is a
    // different owner.
    EXPECT_FALSE(Codec::decode(bytes, kOwner.toUpper(), kSavedAt));
    EXPECT_FALSE(Codec::decode(bytes, QString(), kSavedAt));
    // An empty owner is refused before anything is read, even for an envelope saved for it.
    EXPECT_FALSE(Codec::decode(Codec::encode(sampleProfiles(), QString(), kSavedAt), QString(), kSavedAt));
}

TEST(CatalogCacheCodec, RefusesAlteredEnvelopes)
{
    const QByteArray bytes = Codec::encode(sampleProfiles(), kOwner, kSavedAt);
    const nlohmann::json original = envelopeOf(bytes);
    const QByteArray entries = entriesOf(original);

    // Each entry changes one member of a fresh copy. The fractional version matters because 1.5
    // would pass as 1 if it were simply converted to an integer.
    const std::vector<std::pair<const char*, std::function<void(nlohmann::json&)>>> alterations {
        { "one byte of the entries", [&](nlohmann::json& e) {
             QByteArray changed = entries;
             // Replaces a letter inside the first id. The entries stay valid JSON of the same
             // length, so only the digest can reveal the change.
             changed[changed.indexOf("de-1")] = 'D';
             e["entries"] = changed.toBase64().toStdString();
         } },
        { "the owner", [](nlohmann::json& e) { e["ownerID"] = std::string(64, 'a'); } },
        { "the save time", [](nlohmann::json& e) { e["savedAtMs"] = kSavedAt + 1; } },
        { "an upper-case digest", [](nlohmann::json& e) { e["sha256"] = QString::fromStdString(e["sha256"]).toUpper().toStdString(); } },
        { "version 2", [](nlohmann::json& e) { e["version"] = 2; } },
        { "a fractional version", [](nlohmann::json& e) { e["version"] = 1.5; } },
        { "a save time as text", [](nlohmann::json& e) { e["savedAtMs"] = std::to_string(kSavedAt); } },
        { "entries that are no Base64", [](nlohmann::json& e) { e["entries"] = "!!!"; } },
        { "no digest", [](nlohmann::json& e) { e.erase("sha256"); } },
    };
    for (const auto& [what, alter] : alterations) {
        SCOPED_TRACE(what);
        nlohmann::json changed = original;
        alter(changed);
        // The owner asked for is taken from the altered envelope, so a changed owner passes the
        // owner comparison and must be caught by the digest. The time is kSavedAt + 1 so that the
        // altered save time is not in the future.
        EXPECT_FALSE(Codec::decode(QByteArray::fromStdString(changed.dump()), QString::fromStdString(changed.value("ownerID", "")),
            kSavedAt + 1));
    }
    EXPECT_FALSE(Codec::decode("not json", kOwner, kSavedAt));
    EXPECT_FALSE(Codec::decode("[]", kOwner, kSavedAt));
}

TEST(CatalogCacheCodec, ReadsEntriesStrictlyButToleratesExtrasAndNulls)
{
    // The digest matches whatever entries are given, so a refusal below comes from reading the
    // entries.
    const auto decode = [](const QByteArray& entries) { return Codec::decode(envelopeAround(entries), kOwner, kSavedAt); };

    const auto tolerant = decode(R"([{"id":"a","countryName":"A","vlessUri":"v","probePort":null,"extra":1,"countryCode":null}])");
    ASSERT_TRUE(tolerant);
    EXPECT_FALSE(tolerant->at(0).probePort);
    EXPECT_FALSE(tolerant->at(0).countryCode);

    // An empty list is refused on reading although encode can write one.
    EXPECT_FALSE(decode(R"([])"));
    EXPECT_FALSE(decode(R"([{"id":"a","countryName":"A"}])"));
    // One incomplete entry refuses the whole list; the good entry before it is not returned alone.
    EXPECT_FALSE(decode(R"([{"id":"a","countryName":"A","vlessUri":"v"},{"id":"b","countryName":"B"}])"));
    // A wrong type is an error and is not treated as absent, unlike null.
    EXPECT_FALSE(decode(R"([{"id":"a","countryName":"A","vlessUri":"v","probePort":"443"}])"));
    EXPECT_FALSE(decode(R"([{"id":"a","countryName":"A","vlessUri":"v","serverLoadMbps":"1"}])"));
    EXPECT_FALSE(decode(R"({"id":"a"})"));

    // Extra envelope keys are ignored.
    nlohmann::json envelope = envelopeOf(envelopeAround(R"([{"id":"a","countryName":"A","vlessUri":"v"}])"));
    // Added after the digest was computed, which still matches because it covers only owner, time
    // and entries.
    envelope["comment"] = "kept for later";
    EXPECT_TRUE(Codec::decode(QByteArray::fromStdString(envelope.dump()), kOwner, kSavedAt));
}

TEST(CatalogCacheCodec, SaveTimesFarInThePastDoNotOverflow)
{
    const QByteArray entries = R"([{"id":"a","countryName":"A","vlessUri":"v"}])";
    const qint64 oldest = std::numeric_limits<qint64>::min();
    // The age would be max - min = 2^64 - 1, too large for qint64. Wrapped around it would be -1,
    // looking like a save time just 1 ms ahead. The next line is the reverse: min - max would wrap
    // to 1, a fresh entry.
    EXPECT_FALSE(Codec::decode(envelopeAround(entries, kOwner, oldest), kOwner, std::numeric_limits<qint64>::max()));
    EXPECT_FALSE(Codec::decode(envelopeAround(entries, kOwner, std::numeric_limits<qint64>::max()), kOwner, oldest));
    // The same extreme save time is accepted when now equals it, so the refusals above come from
    // the distance and not from the value.
    EXPECT_TRUE(Codec::decode(envelopeAround(entries, kOwner, oldest), kOwner, oldest));
}

TEST(CatalogCacheCodec, RefusesToEncodeAServerLoadThatIsNotFinite)
{
    QList<KelvraServerProfile> profiles = sampleProfiles();
    // JSON has no number for infinity, so encode must throw instead of writing an entry that could
    // not be read back as it was.
    profiles[0].serverLoadMbps = std::numeric_limits<double>::infinity();
    EXPECT_ANY_THROW(Codec::encode(profiles, kOwner, kSavedAt));
}
