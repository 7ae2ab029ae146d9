/*
 * Follows server records from JSON to named region items. The fetch calls get their body from the
 * fixture server through the client, parseServerList chooses the array and drops unusable or
 * repeated items, and parseServerProfile reads a single item loosely. regionItem then adds the
 * name, code and flag from the country catalog, and numberDuplicateCountries tells regions of one
 * country apart. The fetching tests build a CatalogServiceFixture first, since its constructor
 * sets the API address; the others pass JSON or records in directly. The last test checks the
 * catalog's matching on its own.
 */
#include "tests/catalog/CatalogServiceTestSupport.h"

#include "ApplicationLibrary/account/KelvraApiException.h"
#include "ApplicationLibrary/account/KelvraInstallId.h"
#include "ApplicationLibrary/catalog/KelvraCountryCatalog.h"
#include "ApplicationLibrary/catalog/KelvraProfileService.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace kelvra;
using namespace kelvra::test;

namespace {

const QString kServers = QStringLiteral("/api/v2/servers");
const QString kProfiles = QStringLiteral("/api/v2/vpn/profiles");

// Malformed JSON throws here, before the service sees it, so the inputs have to be valid JSON even
// where their content is wrong.
QList<KelvraServerProfile> parse(const char* json) { return KelvraProfileService::parseServerList(nlohmann::json::parse(json)); }

QStringList ids(const QList<KelvraServerProfile>& profiles)
{
    QStringList result;
    for (const auto& profile : profiles) {
        result.append(profile.id);
    }
    return result;
}

// The link is filled in for every record, while the code stays absent unless given, which makes
// regionItem rely on the name.
KelvraServerProfile profile(const QString& id, const QString& countryName, std::optional<QString> code = std::nullopt)
{
    KelvraServerProfile result;
    result.id = id;
    result.countryName = countryName;
    result.vlessUri = QString::fromLatin1(kSampleVlessLink);
    result.countryCode = std::move(code);
    return result;
}

} // namespace

TEST(ProfileService, FetchesThePublicCatalogWithoutAuthorization)
{
    CatalogServiceFixture fixture;
    // The raw strings stop just before the link and resume after it, so that it lands between its
    // JSON quotes.
    fixture.server.on("GET", kServers, FixtureResponse::json(200, QByteArray(R"({"servers":[
        {"id":"de-1","country":"Germany#2","vless_uri":")") + kSampleVlessLink + R"(","country_code":"DE","probe_host":"de1.example.net",
         "probe_port":"443","server_load_mbps":12,"server_load_level":"low","probe_server_name":"www.example.com"}]})"));

    const QList<KelvraServerProfile> profiles = await(KelvraProfileService::fetchServers(fixture.client));

    ASSERT_EQ(profiles.size(), 1);
    const KelvraServerProfile& de = profiles[0];
    EXPECT_EQ(de.id, QStringLiteral("de-1"));
    EXPECT_EQ(de.countryName, QStringLiteral("Germany#2"));
    EXPECT_EQ(de.vlessUri, QString::fromLatin1(kSampleVlessLink));
    // The code arrives as "DE" and is lower-cased, while the name keeps its "#2"; the suffix is
    // dropped only when a region item is made.
    EXPECT_EQ(de.countryCode, QStringLiteral("de"));
    EXPECT_EQ(de.probeHost, QStringLiteral("de1.example.net"));
    // The body gives the port as text, "443", and the record holds it as a number.
    EXPECT_EQ(de.probePort, 443);
    EXPECT_EQ(de.serverLoadMbps, 12.0);
    EXPECT_EQ(de.serverLoadLevel, QStringLiteral("low"));
    EXPECT_EQ(de.probeServerName, QStringLiteral("www.example.com"));

    const FixtureRequest request = fixture.server.requests(kServers).at(0);
    // The public catalog is asked for without an account, yet the request still carries the
    // install id.
    EXPECT_FALSE(request.hasHeader("Authorization"));
    EXPECT_EQ(request.header("X-Kelvra-Install-Id"), KelvraInstallId::value().toUtf8());
}

TEST(ProfileService, FetchesTheAccountsProfilesWithItsToken)
{
    CatalogServiceFixture fixture;
    fixture.server.on("GET", kProfiles, FixtureResponse::json(200, QByteArray(R"({"profiles":[{"id":"nl","url":")") + kSampleVlessLink + R"("}]})"));

    // The token is passed bare; the "Bearer " prefix is added on the way to the request.
    const QList<KelvraServerProfile> profiles = await(KelvraProfileService::fetchVpnProfiles(fixture.client, QStringLiteral("session-1")));

    EXPECT_EQ(ids(profiles), QStringList { QStringLiteral("nl") });
    const FixtureRequest request = fixture.server.requests(kProfiles).at(0);
    EXPECT_EQ(request.header("Authorization"), "Bearer session-1");
    EXPECT_EQ(request.header("X-Kelvra-Install-Id"), KelvraInstallId::value().toUtf8());
}

TEST(ProfileService, PassesTheClientsFailureOn)
{
    CatalogServiceFixture fixture;
    fixture.server.on("GET", kProfiles, FixtureResponse::json(401, R"({"message":"Session expired"})"));

    // The client's exception comes through with its status and the server's message, so a caller
    // can tell an expired session from an empty list.
    const auto failure = as<KelvraApiException>(failureOf(KelvraProfileService::fetchVpnProfiles(fixture.client, QStringLiteral("old"))));

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->statusCode(), 401);
    EXPECT_EQ(failure->message(), QStringLiteral("Session expired"));
}

TEST(ProfileService, TakesTheFirstMemberThatHoldsAnArray)
{
    const QByteArray item = QByteArray(R"({"id":"x","url":")") + kSampleVlessLink + R"("})";
    // Both members hold arrays, and "servers" wins over "items".
    EXPECT_EQ(ids(parse(("{\"servers\":[" + item + "],\"items\":[{\"id\":\"y\",\"url\":\"u\"}]}").constData())),
        QStringList { QStringLiteral("x") });
    // A member of the wrong type is passed over, so the search goes on from "profiles" to
    // "servers".
    EXPECT_EQ(ids(parse(("{\"profiles\":\"none\",\"servers\":[" + item + "]}").constData())), QStringList { QStringLiteral("x") });
    // An empty array still counts as found and ends the search, so the item under "servers" is not
    // used.
    EXPECT_TRUE(parse(("{\"profiles\":[],\"servers\":[" + item + "]}").constData()).isEmpty());
    EXPECT_EQ(ids(parse(("{\"data\":[" + item + "]}").constData())), QStringList { QStringLiteral("x") });
    EXPECT_TRUE(parse(R"({"servers":{"id":"x"}})").isEmpty());
    EXPECT_TRUE(KelvraProfileService::parseServerList(nlohmann::json::array()).isEmpty());
}

TEST(ProfileService, ReadsLooseKeysInTheirOrderAndSkipsWrongTypes)
{
    const auto read = [](const char* json) { return KelvraProfileService::parseServerProfile(nlohmann::json::parse(json)); };

    // Each field takes the first of its keys that holds text: the number under "country" is
    // skipped for "country_name", and the null "vless_uri" for "config_url". The later "name" and
    // "url" are then not looked at.
    const auto first = read(R"({"country":7,"country_name":"Латвия","name":"Latvia","vless_uri":null,"config_url":"a","url":"b"})");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->countryName, QStringLiteral("Латвия"));
    EXPECT_EQ(first->vlessUri, QStringLiteral("a"));

    // An empty object still gives a record, with empty strings and absent optionals. Dropping such
    // a record is left to parseServerList.
    const auto bare = read(R"({})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->countryName, QString());
    EXPECT_EQ(bare->vlessUri, QString());
    EXPECT_FALSE(bare->countryCode || bare->probeHost || bare->probePort || bare->serverLoadMbps || bare->serverLoadLevel
        || bare->probeServerName);

    // Only an object can become a record; an array or a plain string gives nothing.
    EXPECT_FALSE(read("[1]"));
    EXPECT_FALSE(read("\"text\""));

    // Values are not trimmed; a load given as text is not accepted, an integer one is.
    const auto loads = read(R"({"country":" Germany ","server_load_mbps":"12.5"})");
    EXPECT_EQ(loads->countryName, QStringLiteral(" Germany "));
    EXPECT_FALSE(loads->serverLoadMbps);
    EXPECT_EQ(read(R"({"server_load_mbps":40})")->serverLoadMbps, 40.0);
}

TEST(ProfileService, ItemsWithoutIdTakeTheirCodeOrName)
{
    const auto read = [](const char* json) { return KelvraProfileService::parseServerProfile(nlohmann::json::parse(json))->id; };
    // The id falls back to the lower-cased code first and to the country name after that.
    EXPECT_EQ(read(R"({"country_code":"DE","country":"Germany"})"), QStringLiteral("de"));
    EXPECT_EQ(read(R"({"country":"Germany"})"), QStringLiteral("Germany"));
    // A numeric id is not turned into "42"; it counts as missing and the code takes its place.
    EXPECT_EQ(read(R"({"id":42,"country":"Germany","country_code":"de"})"), QStringLiteral("de"));
    EXPECT_EQ(read(R"({"id":"srv-1","country_code":"DE"})"), QStringLiteral("srv-1"));
}

TEST(ProfileService, ReadsProbePortsOnlyAsFiniteNumbersInRange)
{
    struct Case {
        const char* value;
        std::optional<qint64> port;
    };
    // A number loses its fraction, so 443.9 gives 443, while text must be a whole number without
    // blanks or trailing letters; a leading plus is accepted. Values too large for qint64, such as
    // 1e300, are absent and not wrapped, but the largest qint64 is still read. -5 passes because
    // the limits of a usable port are applied later, when the list is filtered.
    const Case cases[] = {
        { "443", 443 },
        { "\"443\"", 443 },
        { "\"+443\"", 443 },
        { "443.9", 443 },
        { "-5", -5 },
        { "\"4 43\"", std::nullopt },
        { "\" 443\"", std::nullopt },
        { "\"443abc\"", std::nullopt },
        { "\"\"", std::nullopt },
        { "true", std::nullopt },
        { "1e300", std::nullopt },
        { "18446744073709551615", std::nullopt },
        { "\"99999999999999999999\"", std::nullopt },
        { "9223372036854775807", std::numeric_limits<qint64>::max() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The value is pasted in without added quotes, so each table entry decides its own JSON
        // type: 443 is a number and "443" with its quotes is text.
        const auto json = nlohmann::json::parse(std::string(R"({"probe_port":)") + c.value + "}");
        EXPECT_EQ(KelvraProfileService::parseServerProfile(json)->probePort, c.port);
    }
}

TEST(ProfileService, KeepsItemsWithALinkOrAUsableProbeEndpoint)
{
    const QList<KelvraServerProfile> profiles = parse(R"({"servers":[
        {"id":"link","url":"vless://anything"},
        {"id":"number","probe_host":"h.example","probe_port":443},
        {"id":"text","probe_host":"h.example","probe_port":"443"},
        {"id":"zero","probe_host":"h.example","probe_port":0},
        {"id":"high","probe_host":"h.example","probe_port":70000},
        {"id":"blank","probe_host":"h.example","probe_port":"44 3"},
        {"id":"nohost","probe_port":443},
        {"id":"emptyhost","probe_host":"","probe_port":443},
        {"id":"","url":"vless://x"},
        "not an object"
    ]})");
    EXPECT_EQ(ids(profiles), (QStringList { QStringLiteral("link"), QStringLiteral("number"), QStringLiteral("text") }));
    // An item kept for its probe endpoint alone has an empty link, so code that connects cannot
    // count on one.
    EXPECT_EQ(profiles[1].vlessUri, QString());
}

TEST(ProfileService, ADuplicateIdNeverReachesTheList)
{
    // The first holder of an id wins and the order of the rest is kept.
    EXPECT_EQ(ids(parse(R"({"servers":[{"id":"a","url":"one"},{"id":"b","url":"two"},{"id":"a","url":"three"}]})")),
        (QStringList { QStringLiteral("a"), QStringLiteral("b") }));
    EXPECT_EQ(parse(R"({"servers":[{"id":"a","url":"one"},{"id":"a","url":"three"}]})").at(0).vlessUri, QStringLiteral("one"));
    // The first holder of the id is unusable: the later one is skipped all the same.
    EXPECT_TRUE(parse(R"({"servers":[{"id":"a"},{"id":"a","url":"three"}]})").isEmpty());
}

TEST(ProfileService, RegionItemsAreNamedFromTheCountryCatalog)
{
    KelvraServerProfile german = profile(QStringLiteral("de-1"), QStringLiteral("Germany#fast"), QStringLiteral("de"));
    german.probeHost = QStringLiteral("probe.example");
    german.probePort = 8443;
    german.serverLoadMbps = 3.5;

    const KelvraRegionItem english = KelvraProfileService::regionItem(german, KelvraLanguage::en);
    // The item holds the server record itself.
    EXPECT_EQ(english.server, german);
    EXPECT_EQ(english.server.id, QStringLiteral("de-1"));
    EXPECT_EQ(english.countryCode, QStringLiteral("de"));
    // The name comes from the catalog and not from the record, which still says "Germany#fast".
    EXPECT_EQ(english.countryName, QStringLiteral("Germany"));
    EXPECT_EQ(english.flagEmoji, QStringLiteral("🇩🇪"));
    EXPECT_EQ(english.server.probeHost, QStringLiteral("probe.example"));
    EXPECT_EQ(english.server.probePort, 8443);
    EXPECT_EQ(english.server.serverLoadMbps, 3.5);
    // A new item carries no measurement: it starts as checking, without a latency or status, and
    // is not available.
    EXPECT_EQ(english.quality, KelvraConnectionQuality::checking);
    EXPECT_FALSE(english.latencyMs || english.latencyDiagnosticStatus);
    EXPECT_FALSE(english.available);

    EXPECT_EQ(KelvraProfileService::regionItem(german, KelvraLanguage::ru).countryName, QStringLiteral("Германия"));
    EXPECT_EQ(KelvraProfileService::regionItem(german, KelvraLanguage::zhHant).countryName, QStringLiteral("德国"));
    EXPECT_EQ(KelvraProfileService::regionItem(german, KelvraLanguage::ja).countryName, QStringLiteral("ドイツ"));
    // French falls back to the English name, unlike the languages above.
    EXPECT_EQ(KelvraProfileService::regionItem(german, KelvraLanguage::fr).countryName, QStringLiteral("Germany"));

    // Matched by its Russian name alone.
    const KelvraRegionItem byName = KelvraProfileService::regionItem(profile(QStringLiteral("x"), QStringLiteral("Россия")), KelvraLanguage::en);
    EXPECT_EQ(byName.countryCode, QStringLiteral("ru"));
    EXPECT_EQ(byName.countryName, QStringLiteral("Russia"));
}

TEST(ProfileService, UnknownCountriesKeepTheirBaseNameAndOwnCode)
{
    // A country outside the catalog keeps its own name, cut and trimmed from " Atlantis #2" to
    // "Atlantis", and its own code in lower case. There is no flag to show.
    const KelvraRegionItem withCode = KelvraProfileService::regionItem(
        profile(QStringLiteral("Atl-1"), QStringLiteral(" Atlantis #2"), QStringLiteral("AT-X")), KelvraLanguage::ru);
    EXPECT_EQ(withCode.countryName, QStringLiteral("Atlantis"));
    EXPECT_EQ(withCode.countryCode, QStringLiteral("at-x"));
    EXPECT_FALSE(withCode.flagEmoji);

    // Without a code the lower-cased id stands in, so countryCode is still filled: "Atl-1" gives
    // "atl-1".
    const KelvraRegionItem withoutCode = KelvraProfileService::regionItem(profile(QStringLiteral("Atl-1"), QStringLiteral("Atlantis")), KelvraLanguage::en);
    EXPECT_EQ(withoutCode.countryCode, QStringLiteral("atl-1"));
}

TEST(ProfileService, NumbersRegionsThatShareACountry)
{
    QList<KelvraRegionItem> items;
    // The names are left empty, so the countries can only be matched by their codes.
    for (const auto& [id, code] : { std::pair { "1", "de" }, { "2", "nl" }, { "3", "de" }, { "4", "de" } }) {
        items.append(KelvraProfileService::regionItem(profile(QString::fromLatin1(id), QString(), QString::fromLatin1(code)), KelvraLanguage::en));
    }
    const QList<KelvraRegionItem> numbered = KelvraProfileService::numberDuplicateCountries(items);
    QStringList names;
    for (const auto& item : numbered) {
        names.append(item.countryName);
    }
    // Numbers follow the list order within each shared country. Netherlands occurs once and gets
    // none, and the Germans on either side of it count on from 1 to 3.
    EXPECT_EQ(names, (QStringList { QStringLiteral("Germany 1"), QStringLiteral("Netherlands"), QStringLiteral("Germany 2"),
                         QStringLiteral("Germany 3") }));
    // Only the shown name changes; the position, id and code stay as they were.
    EXPECT_EQ(numbered[2].server.id, QStringLiteral("3"));
    EXPECT_EQ(numbered[2].countryCode, QStringLiteral("de"));
}

TEST(CountryCatalog, MatchesByCodeThenByWholeName)
{
    using KelvraCountryCatalog::match;
    // Turns a missing match into "none", so that hits and misses are compared as plain strings.
    const auto code = [](const std::optional<KelvraCountry>& country) { return country ? country->code : QStringLiteral("none"); };
    EXPECT_EQ(KelvraCountryCatalog::countries().size(), 32);
    EXPECT_EQ(code(match(QStringLiteral("Germany"), QStringLiteral("DE"))), QStringLiteral("de"));
    // An unknown code does not end the search; the name is tried next.
    EXPECT_EQ(code(match(QStringLiteral("Germany"), QStringLiteral("zz"))), QStringLiteral("de"));
    EXPECT_EQ(code(match(QStringLiteral("  russia \n"), std::nullopt)), QStringLiteral("ru"));
    EXPECT_EQ(code(match(QStringLiteral("россия"), std::nullopt)), QStringLiteral("ru"));
    // The Chinese name has to match exactly, so the leading blank in the next case defeats it,
    // whereas the Russian and English names above are trimmed and matched in any case.
    EXPECT_EQ(code(match(QStringLiteral("中国"), std::nullopt)), QStringLiteral("cn"));
    EXPECT_EQ(code(match(QStringLiteral(" 中国"), std::nullopt)), QStringLiteral("none"));
    // Only the name the catalog holds matches, not the country's longer name.
    EXPECT_EQ(code(match(QStringLiteral("uae"), std::nullopt)), QStringLiteral("ae"));
    EXPECT_EQ(code(match(QStringLiteral("United Arab Emirates"), std::nullopt)), QStringLiteral("none"));
    // A code given in place of a name is matched too, but a part of a name such as "Germ" is not.
    EXPECT_EQ(code(match(QStringLiteral("de"), std::nullopt)), QStringLiteral("de"));
    EXPECT_EQ(code(match(QStringLiteral("Germ"), std::nullopt)), QStringLiteral("none"));
    EXPECT_EQ(code(KelvraCountryCatalog::find(QStringLiteral("GB"))), QStringLiteral("gb"));
    EXPECT_EQ(code(KelvraCountryCatalog::find(std::nullopt)), QStringLiteral("none"));

    const KelvraCountry korea = *KelvraCountryCatalog::find(QStringLiteral("kr"));
    EXPECT_EQ(korea.japaneseName(), QStringLiteral("韓国"));
    // The Japanese name is a text of its own and must not be filled from the Chinese one.
    EXPECT_NE(korea.japaneseName(), korea.nameZh);
    EXPECT_EQ(korea.flag, QStringLiteral("🇰🇷"));
    // There are as many Japanese names as countries, so a new country needs an entry in both.
    EXPECT_EQ(KelvraCountryCatalog::japaneseNames().size(), 32);
}
