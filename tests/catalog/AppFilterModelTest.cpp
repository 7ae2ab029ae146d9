/*
 * Checks the app filter's data from the single rule up to the files kept on disk. A policy holds
 * rules and is validated and stored as JSON; a snapshot reduces it to what enforcement needs and
 * gets a digest; the configuration step writes process rules and a marker with that digest into
 * the route section; the snapshot store finds the snapshot again from such a configuration. The
 * tests follow that path, with programRule and applicationRule supplying valid rules that single
 * tests then change. Refusals are compared through appFilterFailure as cases of
 * KelvraAppFilterError.
 */
#include "tests/catalog/CatalogServiceTestSupport.h"

#include "ApplicationLibrary/catalog/KelvraVlessToRoziRudConverter.h"
#include "ApplicationLibrary/profiles/ProfileConfigurationCheck.h"
#include "Library/storage/KelvraAppFilterConfig.h"
#include "Library/storage/KelvraAppFilterError.h"
#include "Library/storage/KelvraAppFilterProtection.h"
#include "Library/storage/KelvraAppFilterSnapshot.h"
#include "Library/storage/KelvraAppFilterSnapshotStore.h"
#include "Library/core/CanonicalJson.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace kelvra;
using namespace kelvra::test;
using Case = KelvraAppFilterError::Case;

namespace {


// Starts from a valid program rule and adds what the application kind needs. The team and
// signature fields are filled as well, so that the round trip through JSON has something to lose.
KelvraAppFilterRule applicationRule(const QString& id, KelvraAppFilterAction action)
{
    KelvraAppFilterRule rule = programRule(QStringLiteral("/usr/bin/") + id, action);
    rule.kind = KelvraAppFilterRule::Kind::application;
    rule.bundleIdentifier = id + QStringLiteral(".desktop");
    rule.bundlePath = QStringLiteral("/usr/share/applications/") + id + QStringLiteral(".desktop");
    rule.teamIdentifier = QStringLiteral("TEAM123456");
    rule.appleSigned = true;
    rule.signatureTrusted = true;
    return rule;
}

// Built anew on each call, so tests can use a fresh result as the untouched form to compare with.
nlohmann::json baseConfiguration() { return KelvraVlessToRoziRudConverter::configuration(KelvraVlessToRoziRudConverter::parse(QString::fromLatin1(kSampleVlessLink))); }

} // namespace

TEST(AppFilterRule, ValidationRefusesIncompleteAndProtectedRules)
{
    const KelvraAppFilterRule good = programRule(QStringLiteral("/usr/bin/curl"), KelvraAppFilterAction::vpn);
    // Each change breaks one requirement of a rule that is otherwise valid, so a refusal can be
    // traced to that requirement.
    const std::vector<std::pair<const char*, std::function<void(KelvraAppFilterRule&)>>> cases {
        { "no id", [](KelvraAppFilterRule& r) { r.id = QUuid(); } },
        { "blank name", [](KelvraAppFilterRule& r) { r.displayName = QStringLiteral("  "); } },
        { "no program path", [](KelvraAppFilterRule& r) { r.executablePath.reset(); } },
        { "relative path", [](KelvraAppFilterRule& r) { r.resolvedExecutablePaths = { QStringLiteral("bin/curl") }; } },
        { "line break in a path", [](KelvraAppFilterRule& r) { r.executablePath = QStringLiteral("/usr/bin/cu\nrl"); } },
        { "nine paths", [](KelvraAppFilterRule& r) {
             // Adds nine paths to whatever the rule already lists, which takes it past the number
             // a rule may hold.
             for (int i = 0; i < 9; ++i) {
                 r.resolvedExecutablePaths.append(QStringLiteral("/opt/p%1").arg(i));
             }
         } },
        { "program rule with a desktop entry", [](KelvraAppFilterRule& r) { r.bundleIdentifier = QStringLiteral("x.desktop"); } },
        { "application without id", [](KelvraAppFilterRule& r) {
             // The desktop path is filled in so that the missing desktop id is what makes this
             // rule incomplete.
             r.kind = KelvraAppFilterRule::Kind::application;
             r.bundlePath = QStringLiteral("/usr/share/applications/x.desktop");
         } },
    };
    // Comes before the loop: if the starting rule were refused itself, the refusals below would
    // show nothing.
    EXPECT_EQ(appFilterFailure([&] { good.validate(); }), std::nullopt);
    for (const auto& [what, change] : cases) {
        SCOPED_TRACE(what);
        // A new copy for each case keeps one change from leaking into the next.
        KelvraAppFilterRule rule = good;
        change(rule);
        EXPECT_EQ(appFilterFailure([&] { rule.validate(); }), Case::invalidRule);
    }

    // These two rules are complete, so it is the name of Kelvra's own parts that has them refused,
    // and with a case of their own instead of invalidRule.
    EXPECT_EQ(appFilterFailure([] { applicationRule(QStringLiteral("kelvra"), KelvraAppFilterAction::block).validate(); }),
        Case::protectedComponent);
    EXPECT_EQ(appFilterFailure([] { programRule(QStringLiteral("/opt/kelvra/kelvra-system"), KelvraAppFilterAction::block).validate(); }),
        Case::protectedComponent);
    EXPECT_TRUE(KelvraAppFilterProtection::isProtectedBundle(QStringLiteral("com.holvrenta.kelvra.system.desktop")));
    // The last part alone is not enough: an id from another publisher that merely ends in Kelvra
    // stays open to rules. A null id is not protected either.
    EXPECT_FALSE(KelvraAppFilterProtection::isProtectedBundle(QStringLiteral("org.example.Kelvra.desktop")));
    EXPECT_FALSE(KelvraAppFilterProtection::isProtectedBundle(QString()));
    // On Linux this path is a link to the running program, here the test binary, so a program's
    // own file is covered even when it is reached by another name.
    EXPECT_TRUE(KelvraAppFilterProtection::isProtectedExecutable(QStringLiteral("/proc/self/exe")));
}

TEST(AppFilterPolicy, RoundTripsThroughItsJson)
{
    KelvraAppFilterPolicy policy;
    // Fixed, so that the decoded policy can be compared with it.
    policy.revision = QStringLiteral("0E5F4B7A-1C2D-4E3F-8A9B-0C1D2E3F4A5B");
    policy.rules = { applicationRule(QStringLiteral("firefox"), KelvraAppFilterAction::direct),
        programRule(QStringLiteral("/usr/bin/curl"), KelvraAppFilterAction::followRoutingMode) };

    const QByteArray bytes = policy.encode();
    // The encoded policy is one compact line.
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_EQ(KelvraAppFilterPolicy::decode(bytes), policy);

    const nlohmann::json json = nlohmann::json::parse(bytes.begin(), bytes.end());
    // The stored words are checked one by one because a round trip alone would also pass if writer
    // and reader changed together, and policies saved earlier would then no longer decode.
    EXPECT_EQ(json["rules"][0]["kind"], "application");
    EXPECT_EQ(json["rules"][0]["action"], "direct");
    EXPECT_EQ(json["rules"][1]["action"], "followRoutingMode");
    // The milliseconds are kept; without them the decoded rule would not equal the one that was
    // encoded.
    EXPECT_EQ(json["rules"][0]["createdAt"], "2023-11-14T22:13:20.123Z");
    // An absent value is left out rather than written as null.
    EXPECT_FALSE(json["rules"][1].contains("bundleIdentifier"));
}

TEST(AppFilterPolicy, DecodingNamesWhatIsDamaged)
{
    // In order: no JSON, no object, each of the three required keys missing in turn, a version
    // given as text, a rule with just an id, and a rule that has its fields but an unknown kind.
    // They share one error case, so a caller need not tell them apart.
    const char* damaged[] = {
        "not json",
        "[]",
        R"({"revision":"r","rules":[]})",
        R"({"schemaVersion":1,"rules":[]})",
        R"({"schemaVersion":1,"revision":"r"})",
        R"({"schemaVersion":"1","revision":"r","rules":[]})",
        R"({"schemaVersion":1,"revision":"r","rules":[{"id":"x"}]})",
        R"({"schemaVersion":1,"revision":"r","rules":[{"id":"0E5F4B7A-1C2D-4E3F-8A9B-0C1D2E3F4A5B","kind":"bundle","displayName":"d",
            "resolvedExecutablePaths":[],"appleSigned":false,"signatureTrusted":false,"action":"vpn","createdAt":"2023-11-14T22:13:20Z"}]})",
    };
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        EXPECT_EQ(appFilterFailure([&] { KelvraAppFilterPolicy::decode(text); }), Case::invalidPolicyDocument);
    }
    // A later schema decodes, and validation refuses it.
    const KelvraAppFilterPolicy later = KelvraAppFilterPolicy::decode(R"({"schemaVersion":2,"revision":"r","rules":[]})");
    EXPECT_EQ(appFilterFailure([&] { later.validate(); }), Case::unsupportedSchema);
}

TEST(AppFilterPolicy, ValidationRefusesTwoRulesForOneProgram)
{
    KelvraAppFilterPolicy policy;
    // The actions differ, but the program is the same. What a rule applies to decides whether it
    // is a duplicate, not what it does.
    policy.rules = { programRule(QStringLiteral("/usr/bin/curl"), KelvraAppFilterAction::vpn),
        programRule(QStringLiteral("/usr/bin/curl"), KelvraAppFilterAction::block) };
    EXPECT_EQ(appFilterFailure([&] { policy.validate(); }), Case::duplicateRule);
    policy.rules[1] = programRule(QStringLiteral("/usr/bin/wget"), KelvraAppFilterAction::block);
    // Now the programs differ and the ids are equal, which is refused as well. A new id then makes
    // the same two rules acceptable, so nothing else about them was wrong.
    policy.rules[1].id = policy.rules[0].id;
    EXPECT_EQ(appFilterFailure([&] { policy.validate(); }), Case::duplicateRule);
    policy.rules[1].id = QUuid::createUuid();
    EXPECT_EQ(appFilterFailure([&] { policy.validate(); }), std::nullopt);
}

TEST(AppFilterPolicy, ChangesRoutingDependsOnActionAndMode)
{
    // One rule with the given action, asked about in full VPN mode or outside it.
    const auto changes = [](KelvraAppFilterAction action, bool fullVPN) {
        KelvraAppFilterPolicy policy;
        policy.rules = { programRule(QStringLiteral("/usr/bin/curl"), action) };
        return policy.changesRouting(fullVPN);
    };
    EXPECT_FALSE(KelvraAppFilterPolicy().changesRouting(false));
    EXPECT_FALSE(changes(KelvraAppFilterAction::followRoutingMode, false));
    // In full VPN mode traffic takes the VPN anyway, so a vpn rule changes nothing; outside that
    // mode the same rule does. A rule that follows the routing mode, like an empty policy, makes
    // no difference.
    EXPECT_FALSE(changes(KelvraAppFilterAction::vpn, true));
    EXPECT_TRUE(changes(KelvraAppFilterAction::vpn, false));
    EXPECT_TRUE(changes(KelvraAppFilterAction::direct, true));
    EXPECT_TRUE(changes(KelvraAppFilterAction::block, true));
}

TEST(AppFilterSnapshot, ResolvesPathsAndLeavesOutWhatEnforcementDoesNotNeed)
{
    KelvraAppFilterPolicy policy;
    policy.revision = QStringLiteral("one");
    // The rule names the link python3, while the resolved list already holds the versioned file
    // behind it.
    KelvraAppFilterRule python = programRule(QStringLiteral("/usr/bin/python3"), KelvraAppFilterAction::direct);
    python.resolvedExecutablePaths = { QStringLiteral("/usr/bin/python3.11") };
    policy.rules = { python, programRule(QStringLiteral("/gone/tool"), KelvraAppFilterAction::block) };

    // Stands between the snapshot and the file system, so the test needs no real Python: paths
    // below /gone do not resolve, and others lead to one file.
    const auto resolver = [](const QString& path) -> std::optional<QStringList> {
        if (path.startsWith(QLatin1String("/gone"))) {
            return std::nullopt;
        }
        return QStringList { QStringLiteral("/usr/bin/python3.11") };
    };
    const KelvraAppFilterSnapshot snapshot = KelvraAppFilterSnapshot::make(policy, resolver);
    ASSERT_EQ(snapshot.rules.size(), 2);
    // Both stored paths lead to the same file, which is listed once.
    EXPECT_EQ(snapshot.rules[0].executablePaths, QStringList { QStringLiteral("/usr/bin/python3.11") });
    // A rule whose program is gone keeps its place with an empty path list, so the snapshot still
    // has as many rules as the policy.
    EXPECT_TRUE(snapshot.rules[1].executablePaths.isEmpty());

    const QString text = snapshot.canonicalJSON();
    // Pins the exact text, since the digest is taken over it: keys in sorted order, no spaces, and
    // slashes written as \/. Any change to that form gives a different digest for the same rules.
    EXPECT_TRUE(text.startsWith(QStringLiteral("{\"rules\":[{\"action\":\"direct\",\"executablePaths\":[\"\\/usr\\/bin\\/python3.11\"]")))
        << text.toStdString();
    // The closing quote in the search keeps python3.11 from matching, so this finds just the bare
    // python3, which must not appear.
    EXPECT_FALSE(text.contains(QStringLiteral("python3\"")));
    EXPECT_FALSE(text.contains(QStringLiteral("revision")));

    // Renaming a rule or saving under a new revision keeps the digest.
    KelvraAppFilterPolicy renamed = policy;
    renamed.revision = QStringLiteral("two");
    renamed.rules[0].displayName = QStringLiteral("Python");
    EXPECT_EQ(KelvraAppFilterSnapshot::sha256(KelvraAppFilterSnapshot::make(renamed, resolver).canonicalJSON()),
        KelvraAppFilterSnapshot::sha256(text));
    // A SHA-256 has 32 bytes, written as 64 hex digits.
    EXPECT_EQ(KelvraAppFilterSnapshot::sha256(text).size(), 64);
}

TEST(AppFilterConfig, AddsProcessRulesAfterTheDnsHijackAndTheMarker)
{
    KelvraAppFilterPolicy policy;
    KelvraAppFilterRule curl = programRule(QStringLiteral("/usr/bin/curl"), KelvraAppFilterAction::direct);
    // The same path twice, to show that the written rule lists it once.
    curl.resolvedExecutablePaths = { QStringLiteral("/usr/bin/curl"), QStringLiteral("/usr/bin/curl") };
    policy.rules = { curl, programRule(QStringLiteral("/usr/bin/wget"), KelvraAppFilterAction::block),
        programRule(QStringLiteral("/usr/bin/ssh"), KelvraAppFilterAction::followRoutingMode),
        programRule(QStringLiteral("/usr/bin/git"), KelvraAppFilterAction::vpn) };
    const QString digest(64, QLatin1Char('a'));
    const nlohmann::json base = baseConfiguration();

    const nlohmann::json applied = KelvraAppFilterConfig::apply(base, policy, digest, true);

    const nlohmann::json& rules = applied["route"]["rules"];
    // The hijack rule, one rule each for curl, wget and git, and the block rule the base already
    // ends with. The ssh rule adds nothing because it follows the routing mode.
    ASSERT_EQ(rules.size(), 5u);
    // The order matters: the DNS rule stays first, and the process rules come before the base's
    // own last rule, in the order of the policy.
    EXPECT_EQ(rules[0]["action"], "hijack-dns");
    EXPECT_EQ(rules[1], nlohmann::json::parse(R"({"process_path":["/usr/bin/curl"],"outbound":"direct"})"));
    EXPECT_EQ(rules[2], nlohmann::json::parse(R"({"process_path":["/usr/bin/wget"],"action":"reject"})"));
    EXPECT_EQ(rules[3], nlohmann::json::parse(R"({"process_path":["/usr/bin/git"],"outbound":"proxy"})"));
    EXPECT_EQ(rules[4]["outbound"], "block");
    // The process rules match on a program's path, so looking up the process behind a connection
    // is switched on with them.
    EXPECT_EQ(applied["route"]["find_process"], true);
    EXPECT_EQ(applied["kelvra_app_filter"]["marker"], KelvraAppFilterConfig::markerBase(digest).toStdString());
    EXPECT_EQ(applied["kelvra_app_filter"]["snapshot_sha256"], digest.toStdString());
    // The result is a separate document and the base is left as it was.
    EXPECT_EQ(base, baseConfiguration());

    // The engine accepts it, and applying again, or applying nothing, leaves no trace.
    EXPECT_NO_THROW(checkConfiguration(CanonicalJson::writeText(applied)));
    // Applying the same policy again must not add its rules a second time, so what an earlier call
    // wrote is taken out first. Without a policy or without a digest just that removal is left,
    // which gives back the base exactly.
    EXPECT_EQ(KelvraAppFilterConfig::apply(applied, policy, digest, true), applied);
    EXPECT_EQ(KelvraAppFilterConfig::apply(applied, std::nullopt, std::nullopt, true), base);
    EXPECT_EQ(KelvraAppFilterConfig::apply(applied, policy, std::nullopt, true), base);
}

TEST(AppFilterConfig, FailSafeFormAddsNoRuleAndSaysSo)
{
    KelvraAppFilterPolicy policy;
    policy.rules = { programRule(QStringLiteral("/usr/bin/curl"), KelvraAppFilterAction::direct) };
    // Starts from a configuration that already carries a process rule, so the fail-safe form has
    // something to remove.
    const nlohmann::json withRules = KelvraAppFilterConfig::apply(baseConfiguration(), policy, QString(64, QLatin1Char('b')), false);

    const nlohmann::json failSafe = KelvraAppFilterConfig::applyFailSafe(withRules, false);

    // The whole route section is compared, which also covers the process lookup: it is back to the
    // base's state along with the rules.
    EXPECT_EQ(failSafe["route"], baseConfiguration()["route"]);
    // Reads the section back from the written text, as a caller that has just the configuration
    // would.
    const auto section = KelvraAppFilterConfig::section(CanonicalJson::writeText(failSafe));
    ASSERT_TRUE(section);
    EXPECT_EQ(section->marker, KelvraAppFilterConfig::failSafeMarker());
    EXPECT_TRUE(section->failSafe);
    // No policy is in force in this form, so there is no snapshot to name.
    EXPECT_FALSE(section->snapshotSHA256);
    EXPECT_NO_THROW(checkConfiguration(CanonicalJson::writeText(failSafe)));
}

TEST(AppFilterConfig, RefusesConfigurationsWithoutARouteSection)
{
    // Four ways to lack a usable route: the key is missing, it is an array, its rules are an
    // object, or the document itself is no object.
    for (const char* text : { R"({"dns":{}})", R"({"route":[]})", R"({"route":{"rules":{}}})", "[]" }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(appFilterFailure([&] { KelvraAppFilterConfig::applyFailSafe(nlohmann::json::parse(text), true); }), Case::invalidConfiguration);
    }
    // Reading is more lenient than applying: an absent section and unreadable text both give
    // nothing instead of an error.
    EXPECT_FALSE(KelvraAppFilterConfig::section(QStringLiteral("{}")));
    EXPECT_FALSE(KelvraAppFilterConfig::section(QStringLiteral("not json")));
}

TEST(AppFilterSnapshotStore, StoresByDigestAndFindsTheSnapshotOfAConfiguration)
{
    const QString text = QStringLiteral(R"({"rules":[],"version":1})");
    KelvraAppFilterSnapshotStore::store(text);
    const QString digest = KelvraAppFilterSnapshot::sha256(text);
    const QString file = KelvraAppFilterSnapshotStore::path(digest);
    // The bytes on disk are exactly the text, so hashing the file gives the digest it is stored
    // under.
    EXPECT_EQ(readFile(file), text.toUtf8());
    // File and folder are open to their owner alone.
    EXPECT_EQ(posixMode(file), 0600);
    EXPECT_EQ(posixMode(KelvraAppFilterSnapshotStore::directory()), 0700);
    EXPECT_EQ(KelvraAppFilterSnapshotStore::load(digest), text);
    // A text that is no digest loads nothing, so path parts in it cannot lead out of the folder.
    EXPECT_FALSE(KelvraAppFilterSnapshotStore::load(QStringLiteral("../../etc/passwd")));

    KelvraAppFilterPolicy policy;
    policy.rules = { programRule(QStringLiteral("/usr/bin/curl"), KelvraAppFilterAction::block) };
    // The configuration carries just the digest, so the lookup depends on the stored text and not
    // on this policy.
    const QString configuration = CanonicalJson::writeText(KelvraAppFilterConfig::apply(baseConfiguration(), policy, digest, true));
    EXPECT_EQ(KelvraAppFilterSnapshotStore::loadedFor(configuration),
        (KelvraAppFilterSnapshotStore::Loaded { KelvraAppFilterConfig::markerBase(digest), digest, false }));

    // An altered snapshot is not reported as loaded; the marker still is.
    writeFile(file, "{}");
    // The stored text no longer hashes to the digest in the configuration, so the digest comes
    // back empty.
    EXPECT_EQ(KelvraAppFilterSnapshotStore::loadedFor(configuration)->snapshotSHA256, QString());
    EXPECT_EQ(KelvraAppFilterSnapshotStore::loadedFor(configuration)->marker, KelvraAppFilterConfig::markerBase(digest));
    // A configuration the filter has not touched has no section, and so nothing is reported at
    // all.
    EXPECT_FALSE(KelvraAppFilterSnapshotStore::loadedFor(CanonicalJson::writeText(baseConfiguration())));
}

TEST(AppFilterSnapshotStore, KeepsOnlyTheNewestSnapshots)
{
    QStringList digests;
    // Three more than are kept, so the first three stored have to go.
    for (int i = 0; i < KelvraAppFilterSnapshotStore::kKeptSnapshots + 3; ++i) {
        // The running number makes each text differ; equal texts would share a digest and
        // therefore one file.
        const QString text = QStringLiteral(R"({"rules":[],"version":%1})").arg(i);
        KelvraAppFilterSnapshotStore::store(text);
        digests.append(KelvraAppFilterSnapshot::sha256(text));
        // Leaves a gap between the files' times, so that older and newer can be told apart.
        QThread::msleep(15);
    }
    EXPECT_EQ(QDir(KelvraAppFilterSnapshotStore::directory()).entryList(QDir::Files).size(), KelvraAppFilterSnapshotStore::kKeptSnapshots);
    // The count alone would also fit a store that refuses new snapshots once it is full; the last
    // and the first digest show that the old ones give way.
    EXPECT_TRUE(KelvraAppFilterSnapshotStore::load(digests.last()));
    EXPECT_FALSE(KelvraAppFilterSnapshotStore::load(digests.first()));
}
