/*
 * Checks how a routing policy is written to and read from JSON, which rule set record it picks for
 * a country, the error texts, and the checks on rule set files. The JSON tests take a filled
 * policy, change one thing in its document and decode the result. The file tests start from a
 * record with matching files, alter the record or a file, and compare the reported failure, where
 * nullopt means that nothing failed. Cases share their starting value, so each works on a copy.
 */
#include "ApplicationLibrary/catalog/KelvraRoutingPolicy.h"
#include "ApplicationLibrary/catalog/KelvraRuleSetFileCheck.h"
#include "Library/core/Sha256.h"
#include "tests/catalog/RoutingTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace kelvra;
using Failure = KelvraRoutingError::Case;
using nlohmann::json;

namespace {

// The paths are made up, so these records suit tests that compare or encode but not verifyFiles().
// The two digests differ, 64 times 'a' for geosite and 'b' for geoip, so swapped members would
// show. someRuleSets("cn") gives revision "cn-rev" and "/rules/cn-site.srs".
KelvraChinaRuleSets someRuleSets(const char* name)
{
    const QString n = QString::fromLatin1(name);
    return { n + QStringLiteral("-rev"), QStringLiteral("/rules/") + n + QStringLiteral("-site.srs"),
        QStringLiteral("/rules/") + n + QStringLiteral("-ip.srs"), QString(64, QLatin1Char('a')), QString(64, QLatin1Char('b')) };
}

// Fills the optional members too, so that one lost in a round trip breaks the comparison. Tests
// reach the rules by index, so the domain rule must stay at 0 and the ipCIDR rule at 1.
KelvraRoutingPolicy richPolicy()
{
    KelvraRoutingPolicy policy = KelvraRoutingPolicy::defaultPolicy();
    policy.mode = KelvraRoutingMode::customRules;
    policy.rules = {
        KelvraRoutingRule::validated(KelvraRoutingRule::Kind::domain, QStringLiteral("a.test"), KelvraRoutingAction::vpn),
        KelvraRoutingRule::validated(KelvraRoutingRule::Kind::ipCIDR, QStringLiteral("10.0.0.0/8"), KelvraRoutingAction::block),
    };
    policy.china = someRuleSets("cn");
    policy.directCountry = KelvraDirectCountry::ir;
    // A member under another name survives a read and a write.
    policy.countryRules = QMap<QString, KelvraChinaRuleSets> { { QStringLiteral("ir"), someRuleSets("ir") },
        { QStringLiteral("xx"), someRuleSets("xx") } };
    return policy;
}

// Goes through text, so the tests can edit a parsed document and still run the decoder on what a
// stored policy would hold.
std::optional<KelvraRoutingPolicy> decodeJson(const json& document) { return KelvraRoutingPolicy::decode(document.dump()); }

} // namespace

TEST(RoutingPolicy, DefaultWritesOnlyItsFourMembers)
{
    const KelvraRoutingPolicy policy = KelvraRoutingPolicy::defaultPolicy();
    const json written = json::parse(policy.encode().toStdString());
    // Unset china, directCountry and countryRules are left out of the object, not written as null.
    EXPECT_EQ(written.size(), 4u);
    EXPECT_EQ(written["schemaVersion"], 1);
    EXPECT_EQ(written["mode"], "fullVPN");
    EXPECT_EQ(written["rules"], json::array());
    const QString revision = QString::fromStdString(written["revision"].get<std::string>());
    // A UUID without braces has 32 hex digits and 4 hyphens; with braces it would be 38
    // characters.
    EXPECT_EQ(revision.size(), 36);
    EXPECT_EQ(revision, revision.toUpper());
    // Another call gives another revision, so the value must be kept in a variable when a test
    // needs it twice.
    EXPECT_NE(KelvraRoutingPolicy::defaultPolicy().revision, revision);
}

TEST(RoutingPolicy, EncodingRoundTripsEveryField)
{
    const KelvraRoutingPolicy policy = richPolicy();
    const std::optional<KelvraRoutingPolicy> decoded = KelvraRoutingPolicy::decode(policy.encode());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, policy);

    const json written = policy.toJson();
    EXPECT_EQ(written["directCountry"], "ir");
    // Comparing the whole object also proves that a rule has no members beyond these four.
    EXPECT_EQ(written["rules"][1],
        (json { { "id", policy.rules[1].id.toString(QUuid::WithoutBraces).toUpper().toStdString() }, { "kind", "ipCIDR" },
            { "value", "10.0.0.0/8" }, { "action", "block" } }));
    // The key "xx" matches no known country, yet its record is written with the others.
    EXPECT_EQ(written["countryRules"]["xx"]["geositeSHA256"], std::string(64, 'a'));
}

TEST(RoutingPolicy, DecodingIsStrictAboutRequiredMembersTypesAndRawValues)
{
    const json valid = richPolicy().toJson();
    // If the unspoiled document were refused, the refusals below would prove nothing.
    ASSERT_TRUE(decodeJson(valid));

    struct Case {
        const char* name;
        std::function<void(json&)> spoil;
    };
    // Each entry breaks one thing in a copy of the valid document, so a refusal can be put down to
    // that change alone. QUuid itself parses text in braces, so the braced id is refused only if
    // the decoder checks the form as well. The "ru" entry is added beside valid ones: one bad
    // country spoils the whole policy.
    const std::vector<Case> refused = {
        { "no rules", [](json& d) { d.erase("rules"); } },
        { "no revision", [](json& d) { d.erase("revision"); } },
        { "no schema version", [](json& d) { d.erase("schemaVersion"); } },
        { "schema version as text", [](json& d) { d["schemaVersion"] = "1"; } },
        { "schema version as fraction", [](json& d) { d["schemaVersion"] = 1.5; } },
        { "unknown mode", [](json& d) { d["mode"] = "splitTunnel"; } },
        { "mode in other case", [](json& d) { d["mode"] = "FullVPN"; } },
        { "unknown direct country", [](json& d) { d["directCountry"] = "us"; } },
        { "rules not an array", [](json& d) { d["rules"] = json::object(); } },
        { "rules null", [](json& d) { d["rules"] = nullptr; } },
        { "rule id no UUID", [](json& d) { d["rules"][0]["id"] = "rule-1"; } },
        { "rule id in braces", [](json& d) { d["rules"][0]["id"] = "{" + d["rules"][0]["id"].get<std::string>() + "}"; } },
        { "rule without value", [](json& d) { d["rules"][0].erase("value"); } },
        { "unknown rule kind", [](json& d) { d["rules"][0]["kind"] = "regex"; } },
        { "unknown rule action", [](json& d) { d["rules"][0]["action"] = "reject"; } },
        { "china without digest", [](json& d) { d["china"].erase("geoipSHA256"); } },
        { "country rules entry of wrong type", [](json& d) { d["countryRules"]["ru"] = "rules"; } },
        { "country rules not an object", [](json& d) { d["countryRules"] = json::array(); } },
        { "revision a number", [](json& d) { d["revision"] = 7; } },
    };
    for (const Case& c : refused) {
        // A fresh copy for each case keeps one change from carrying over into the next.
        json document = valid;
        c.spoil(document);
        EXPECT_FALSE(decodeJson(document)) << c.name;
    }
    // Cut-off text, a top-level array and empty input all come back as an empty optional, though
    // nlohmann's parser throws on bad text by default.
    EXPECT_FALSE(KelvraRoutingPolicy::decode("{\"schemaVersion\":1,"));
    EXPECT_FALSE(KelvraRoutingPolicy::decode("[]"));
    EXPECT_FALSE(KelvraRoutingPolicy::decode(""));
}

TEST(RoutingPolicy, NullOptionalMembersAndUnknownMembersDecode)
{
    // An optional member set to null reads the same as one left out, while null for the required
    // "rules" is refused in the test above.
    json document = richPolicy().toJson();
    document["directCountry"] = nullptr;
    document["china"] = nullptr;
    document["countryRules"] = nullptr;
    document["futureSetting"] = { 1, 2 };
    // Kept before the next line lowers it, as this upper-case text is what the last check expects
    // back.
    const std::string id = document["rules"][0]["id"].get<std::string>();
    document["rules"][0]["id"] = QString::fromStdString(id).toLower().toStdString();

    const std::optional<KelvraRoutingPolicy> decoded = decodeJson(document);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->directCountry);
    EXPECT_FALSE(decoded->china);
    EXPECT_FALSE(decoded->countryRules);
    EXPECT_EQ(decoded->rules.size(), 2);
    // Ids are written back in upper case whatever case they were read in.
    EXPECT_EQ(decoded->toJson()["rules"][0]["id"], id);
}

TEST(RoutingPolicy, RuleSetsFollowTheEffectiveDirectCountryOnly)
{
    KelvraRoutingPolicy policy = KelvraRoutingPolicy::defaultPolicy();
    policy.china = someRuleSets("cn");
    // No directCountry is set here, and an unset one counts as cn.
    EXPECT_EQ(policy.effectiveDirectCountry(), KelvraDirectCountry::cn);
    EXPECT_EQ(policy.ruleSets(), policy.china);

    policy.directCountry = KelvraDirectCountry::ru;
    EXPECT_EQ(policy.ruleSets(), std::nullopt) << "ru never falls back to china";
    // Three states without a ru record follow one another: no map, an empty map, and a map that
    // holds only ir. Each gives nullopt, and only the "ru" entry itself gives a record.
    policy.countryRules = QMap<QString, KelvraChinaRuleSets>();
    EXPECT_EQ(policy.ruleSets(), std::nullopt);
    policy.countryRules->insert(QStringLiteral("ir"), someRuleSets("ir"));
    EXPECT_EQ(policy.ruleSets(), std::nullopt);
    policy.countryRules->insert(QStringLiteral("ru"), someRuleSets("ru"));
    EXPECT_EQ(policy.ruleSets(), someRuleSets("ru"));

    // The reverse direction: china is emptied while countryRules holds a "cn" entry, which must
    // stay unused.
    policy.directCountry = KelvraDirectCountry::cn;
    policy.china.reset();
    policy.countryRules->insert(QStringLiteral("cn"), someRuleSets("cn"));
    EXPECT_EQ(policy.ruleSets(), std::nullopt) << "cn never consults countryRules";
}

TEST(RoutingPolicy, GeositeFileNamesPerCountry)
{
    // The name can't be built from the country code alone, as ru and ir carry "category-" and cn
    // doesn't. The tags in the configuration have no such part: ru uses "geosite-ru".
    EXPECT_EQ(geositeFileName(KelvraDirectCountry::cn), QStringLiteral("geosite-cn.srs"));
    EXPECT_EQ(geositeFileName(KelvraDirectCountry::ru), QStringLiteral("geosite-category-ru.srs"));
    EXPECT_EQ(geositeFileName(KelvraDirectCountry::ir), QStringLiteral("geosite-category-ir.srs"));
}

TEST(RoutingPolicy, ErrorDescriptions)
{
    EXPECT_EQ(KelvraRoutingError(Failure::invalidRule).description(), QStringLiteral("Enter a valid domain or IP/CIDR"));
    EXPECT_EQ(KelvraRoutingError(Failure::missingChinaRules).description(),
        QStringLiteral("Download China rules before selecting this mode"));
    EXPECT_EQ(KelvraRoutingError(Failure::invalidRuleSet).description(), QStringLiteral("Rule set validation failed"));
    // Callers that hold only an exception_ptr get the same text as description() gives.
    EXPECT_EQ(describeError(std::make_exception_ptr(KelvraRoutingError(Failure::invalidRuleSet))),
        QStringLiteral("Rule set validation failed"));
}

TEST(RuleSetFileCheck, AcceptsOnlySrsWithVersionOneToFiveAndASaneSize)
{
    // A file needs the capitals SRS, a version byte from 1 to 5 and at least one byte more, so 4
    // bytes fail and 5 pass. Lengths are passed explicitly because the zero version byte would
    // otherwise end the string, and the filler is x because a letter from a to f would be read
    // into the hex escape. The last two rows are exactly the maximum, 4 + (max - 4), and one byte
    // above it, 4 + (max - 3).
    const std::vector<std::pair<QByteArray, bool>> cases = {
        { QByteArray("SRS\x01", 4), false },
        { QByteArray("SRS\x01x", 5), true },
        { QByteArray("SRS\x05xyz", 7), true },
        { QByteArray("SRS\x00x", 5), false },
        { QByteArray("SRS\x06x", 5), false },
        { QByteArray("srs\x01x", 5), false },
        { QByteArray("<html>", 6), false },
        { QByteArray(), false },
        { QByteArray("SRS\x01", 4) + QByteArray(kRuleSetFileMaximumSize - 4, 'x'), true },
        { QByteArray("SRS\x01", 4) + QByteArray(kRuleSetFileMaximumSize - 3, 'x'), false },
    };
    for (const auto& [bytes, accepted] : cases) {
        // Only the first 8 bytes go into the trace, as two of the inputs are as large as the
        // limit.
        SCOPED_TRACE(bytes.left(8).toHex().toStdString() + " size " + std::to_string(bytes.size()));
        // The capture names the reference anew because a lambda can't capture a structured binding
        // directly before C++20.
        const auto failure = test::routingFailure([&bytes = bytes] { ruleSetFileCheck(bytes); });
        EXPECT_EQ(failure, accepted ? std::nullopt : std::optional(Failure::invalidRuleSet));
    }
}

TEST(ChinaRuleSets, VerifyFilesTellsMissingFromInvalid)
{
    // Shared by the cases below, which copy the record and must leave its files alone.
    const KelvraChinaRuleSets intact = test::recordedRuleSets(QStringLiteral("cn"));
    EXPECT_EQ(test::routingFailure([&] { intact.verifyFiles(); }), std::nullopt);

    struct Case {
        const char* name;
        std::function<KelvraChinaRuleSets()> make;
        Failure expected;
    };
    // An empty path or an absent file counts as missing; the other faults count as invalid,
    // including a directory in place of a file and a digest in upper case, as digests are compared
    // by exact text.
    const std::vector<Case> cases = {
        { "empty revision with intact files", [&] { auto r = intact; r.revision.clear(); return r; }, Failure::invalidRuleSet },
        { "empty geosite digest", [&] { auto r = intact; r.geositeSHA256.clear(); return r; }, Failure::invalidRuleSet },
        { "empty geoip digest", [&] { auto r = intact; r.geoipSHA256.clear(); return r; }, Failure::invalidRuleSet },
        { "digest recorded in upper case", [&] { auto r = intact; r.geoipSHA256 = r.geoipSHA256.toUpper(); return r; },
            Failure::invalidRuleSet },
        { "empty path", [&] { auto r = intact; r.geositePath.clear(); return r; }, Failure::missingChinaRules },
        { "path of a directory", [&] { auto r = intact; r.geoipPath = test::home(); return r; }, Failure::invalidRuleSet },
        { "geosite file deleted",
            [&] {
                // Uses its own name, so that deleting the file doesn't touch the files of intact,
                // which later cases still need.
                auto r = test::recordedRuleSets(QStringLiteral("deleted"));
                QFile::remove(r.geositePath);
                return r;
            },
            Failure::missingChinaRules },
        { "geoip file changed by one byte",
            [&] {
                auto r = test::recordedRuleSets(QStringLiteral("changed"));
                // Overwrites the geoip file after its digest was recorded, so the record describes
                // the earlier bytes. The bytes still come from ruleSetBytes(), which leaves the
                // digest as the thing that differs.
                test::writeRuleSetFile(QStringLiteral("geoip-changed.srs"), test::ruleSetBytes("geoip of chanGed"));
                return r;
            },
            Failure::invalidRuleSet },
        { "file that is no rule set, digest matching",
            [&] {
                auto r = intact;
                const QByteArray html("<html></html>");
                r.geositePath = test::writeRuleSetFile(QStringLiteral("page.html"), html);
                // The digest fits the HTML bytes, so only the check of the file's header can
                // refuse it.
                r.geositeSHA256 = Sha256::hex(html);
                return r;
            },
            Failure::invalidRuleSet },
        { "geosite failure reported before a missing geoip file",
            [&] {
                auto r = intact;
                // Both halves are bad here, a wrong geosite digest and an absent geoip file.
                // invalidRuleSet as the result shows that geosite is checked first.
                r.geositeSHA256 = QString(64, QLatin1Char('0'));
                r.geoipPath = test::home() + QStringLiteral("/nowhere.srs");
                return r;
            },
            Failure::invalidRuleSet },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built outside routingFailure(), so that an error while preparing the files isn't taken
        // for the result under test.
        const KelvraChinaRuleSets record = c.make();
        EXPECT_EQ(test::routingFailure([&] { record.verifyFiles(); }), c.expected);
    }
}
