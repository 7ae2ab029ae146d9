// The configuration of the temporary URL-test engine: the three group layouts against
// golden files, and the members the layouts share.

#include "ApplicationLibrary/catalog/KelvraVlessToRoziRudConverter.h"
#include "ApplicationLibrary/probing/KelvraURLTestCoreConfig.h"
#include "Library/core/CanonicalJson.h"
#include "Library/engine/ZovavuCheckConfig.h"
#include "tests/probing/ProbingTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace kelvra;
using namespace kelvra::KelvraZovavuURLTestService;
using Json = nlohmann::json;

namespace {

const QString kTestURL = QStringLiteral("https://check.example.net/generate_204");

// Builds entries that differ in host, port, id and tag, so a mix-up between them shows in the
// output. For i = 2 the link is srv2.example.net with port 445, the profile id is p2 and the tag
// is probe-2.
QList<URLTestEntry> entries(int count, const QString& tagPrefix = QStringLiteral("probe-"))
{
    QList<URLTestEntry> result;
    for (int i = 0; i < count; ++i) {
        const QString link = test::vlessLink(QStringLiteral("srv%1.example.net").arg(i), quint16(443 + i));
        const KelvraServerProfile profile = test::serverProfile(QStringLiteral("p%1").arg(i), link);
        result.append({ profile, KelvraVlessToRoziRudConverter::parse(link), tagPrefix + QString::number(i) });
    }
    return result;
}

QString golden(const char* name)
{
    QFile file(kelvra::test::sourceTreePath(QStringLiteral("tests/probing/golden/")) + QLatin1String(name));
    // A file that cannot be opened gives an empty text, so the comparison fails under that file's
    // name instead of the parser throwing.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // The file is parsed and written again in canonical form, so it may be indented for reading
    // while the comparison stays exact, character by character.
    return CanonicalJson::writeText(Json::parse(file.readAll().toStdString()));
}

Json parsed(const QString& text) { return Json::parse(text.toStdString()); }

} // namespace

// The second argument gives each profile a group of its own, the last one selects the
// authenticated group, and with both false the entries are split into chunks of four.
TEST(URLTestCoreConfig, GoldenLayouts)
{
    struct Case {
        const char* file;
        QString text;
    };
    const Case cases[] = {
        { "authenticated.json", makeCoreConfiguration(entries(2), false, true, kTestURL, QStringLiteral("en0"), true) },
        { "per-profile.json", makeCoreConfiguration(entries(2, QStringLiteral("kelvra-latency-")), true, true, kTestURL, std::nullopt, false) },
        { "chunks.json", makeCoreConfiguration(entries(9, QStringLiteral("kelvra-latency-")), false, true, kTestURL, std::nullopt, false) },
    };
    for (const Case& c : cases) {
        // Compact, sorted and exactly the golden document.
        EXPECT_EQ(c.text, golden(c.file)) << c.file;
        EXPECT_FALSE(c.text.contains(QLatin1Char('\n')));
        // The engine takes every layout.
        EXPECT_EQ(ZovavuCheckConfig(c.text), std::nullopt) << c.file;
    }
}

// Nine entries split into 4 + 4 + 1, so the groups take the indexes 9 to 11, directly after the
// servers, and direct and block follow them.
TEST(URLTestCoreConfig, NineEntriesMakeThreeChunksTheLastOneAlone)
{
    const Json document = parsed(makeCoreConfiguration(entries(9), false, true, kTestURL, std::nullopt, false));
    const Json& outbounds = document["outbounds"];
    // This must be an ASSERT, because indexing a constant JSON array past its end is undefined;
    // the lines below rely on all 14 elements being there.
    ASSERT_EQ(outbounds.size(), 9u + 3u + 2u);
    EXPECT_EQ(outbounds[9]["tag"], "kelvra-latency-group-0");
    EXPECT_EQ(outbounds[9]["outbounds"], Json::array({ "probe-0", "probe-1", "probe-2", "probe-3" }));
    EXPECT_EQ(outbounds[10]["tag"], "kelvra-latency-group-1");
    EXPECT_EQ(outbounds[11]["tag"], "kelvra-latency-group-2");
    EXPECT_EQ(outbounds[11]["outbounds"], Json::array({ "probe-8" }));
    EXPECT_EQ(outbounds[11]["interval"], "1s");
    EXPECT_EQ(outbounds[11]["idle_timeout"], "30s");
}

TEST(URLTestCoreConfig, OneAuthenticatedEntry)
{
    const Json document = parsed(makeCoreConfiguration(entries(1), false, true, kTestURL, QStringLiteral("en0"), true));
    const Json& outbounds = document["outbounds"];
    ASSERT_EQ(outbounds.size(), 4u);
    EXPECT_EQ(outbounds[0]["type"], "vless");
    // The whole object is compared, so an extra member would fail too. Both times are one hour
    // here, against 1s and 30s for the chunk groups above.
    EXPECT_EQ(outbounds[1], (Json { { "type", "urltest" }, { "tag", "kelvra-authenticated-probe" }, { "outbounds", { "probe-0" } },
                                { "url", kTestURL.toStdString() }, { "interval", "1h" }, { "idle_timeout", "1h" } }));
    EXPECT_EQ(outbounds[2]["tag"], "direct");
    EXPECT_EQ(outbounds[3]["tag"], "block");
}

// Three entries give six outbounds: three servers, one group, direct and block. Four of them are
// bound; the group is left out as well as block, since its type is neither vless nor direct.
TEST(URLTestCoreConfig, InterfaceBindsEveryOutboundButBlock)
{
    const Json bound = parsed(makeCoreConfiguration(entries(3), false, true, kTestURL, QStringLiteral("en0"), false));
    for (const Json& outbound : bound["outbounds"]) {
        const bool shouldBind = outbound["type"] == "vless" || outbound["type"] == "direct";
        EXPECT_EQ(outbound.contains("bind_interface"), shouldBind) << outbound.dump();
        if (shouldBind) {
            EXPECT_EQ(outbound["bind_interface"], "en0");
        }
    }
    // Automatic detection is the opposite of binding: it is off when an interface is named and on
    // when none is.
    EXPECT_EQ(bound["route"]["auto_detect_interface"], false);

    const Json unbound = parsed(makeCoreConfiguration(entries(3), false, true, kTestURL, std::nullopt, false));
    // Searching the whole text covers every depth of the document, not just the outbounds.
    EXPECT_EQ(unbound.dump().find("bind_interface"), std::string::npos);
    EXPECT_EQ(unbound["route"]["auto_detect_interface"], true);
}

TEST(URLTestCoreConfig, OnlyTheConvertersLogSurvivesAndItsTagsNever)
{
    QList<URLTestEntry> twins = entries(1);
    // The second entry reuses the first one's parsed link under another tag. If a tag from the
    // converter got through, both outbounds would carry the same one.
    twins.append({ twins[0].profile, twins[0].parsed, QStringLiteral("probe-1") });
    const Json document = parsed(makeCoreConfiguration(twins, false, false, kTestURL, std::nullopt, false));

    std::vector<std::string> members;
    for (const auto& [key, value] : document.items()) {
        members.push_back(key);
    }
    // The keys come out sorted, since the JSON library keeps its objects ordered by key, so the
    // expected list is alphabetical. An additional top-level member would fail here.
    EXPECT_EQ(members, (std::vector<std::string> { "dns", "experimental", "inbounds", "log", "outbounds", "route" }));
    EXPECT_EQ(document["log"], (Json { { "level", "info" } }));
    EXPECT_EQ(document["inbounds"], Json::array());
    EXPECT_EQ(document["dns"], (Json { { "servers", Json::array({ { { "type", "local" }, { "tag", "local" } } }) }, { "final", "local" } }));
    EXPECT_EQ(document["route"]["rules"], Json::array());
    EXPECT_EQ(document["route"]["final"], "direct");
    EXPECT_EQ(document["experimental"], (Json { { "cache_file", { { "enabled", false } } } }));
    // Without groups: the two outbounds of the same link keep their own tags, then direct, block.
    const Json& outbounds = document["outbounds"];
    ASSERT_EQ(outbounds.size(), 4u);
    EXPECT_EQ(outbounds[0]["tag"], "probe-0");
    EXPECT_EQ(outbounds[1]["tag"], "probe-1");
    // The server's host is a name, so its outbound has to point at a DNS server that exists;
    // "local" is the tag of the single server checked above.
    EXPECT_EQ(outbounds[0]["domain_resolver"], "local");
    // The quotes in the search text make it match a complete string "proxy", not a longer word
    // containing it.
    EXPECT_EQ(document.dump().find("\"proxy\""), std::string::npos);
    EXPECT_EQ(document.dump().find("cloudflare"), std::string::npos);
}

TEST(URLTestCoreConfig, GroupUrlIsTheCallersTextUnchanged)
{
    const Json document = parsed(makeCoreConfiguration(entries(1), true, true, QStringLiteral("check.example.net"), std::nullopt, false));
    // In the layout with one group per profile the group's tag is the entry's tag with
    // "kelvra-latency-single-" in front, and the group follows the single server at index 1.
    EXPECT_EQ(document["outbounds"][1]["tag"], "kelvra-latency-single-probe-0");
    // The text has no scheme and none is added; whatever the caller passes reaches the group as it
    // is.
    EXPECT_EQ(document["outbounds"][1]["url"], "check.example.net");
}
