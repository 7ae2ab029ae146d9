/*
 * Exercises the app filter policy as a file on disk and as a part merged into a generated
 * configuration. The store cases build a KelvraAppFilterStore over a real path, which loads at
 * once, then call save or resetUnreadable and compare the file's bytes with store.policy(). The
 * preparation cases pass base(), a routing mode and a policy to KelvraAppFilterPreparation::apply
 * and check the configuration and the optional snapshot it returns. They share the global
 * Variant::useSystemExtension, so each sets it before calling apply. Counts of files set aside
 * hold only if the shared directory starts without any.
 */
#include "tests/catalog/CatalogServiceTestSupport.h"

#include "ApplicationLibrary/catalog/KelvraAppFilterPreparation.h"
#include "ApplicationLibrary/catalog/KelvraAppFilterStore.h"
#include "ApplicationLibrary/catalog/KelvraVlessToRoziRudConverter.h"
#include "Library/core/DomainError.h"
#include "Library/core/FilePath.h"
#include "Library/core/Variant.h"
#include "Library/storage/KelvraAppFilterConfig.h"
#include "Library/storage/KelvraAppFilterError.h"
#include "Library/storage/KelvraAppFilterSnapshot.h"
#include "Library/storage/KelvraAppFilterSnapshotStore.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;

namespace {


// Asks for the shared directory on each call instead of keeping a path, so the result follows
// whatever directory is current for the running test.
QString policyFile() { return FilePath::sharedDirectory() + QStringLiteral("/kelvra_app_filter.json"); }

// Leaves schemaVersion and revision at their defaults; save supplies the revision that ends up in
// store.policy().
KelvraAppFilterPolicy policyWith(QList<KelvraAppFilterRule> rules)
{
    KelvraAppFilterPolicy policy;
    policy.rules = std::move(rules);
    return policy;
}

// QDir::Files leaves directories out, so a folder that was moved aside is not counted here and its
// test has to query with QDir::Dirs itself.
QStringList asideFiles()
{
    return QDir(FilePath::sharedDirectory()).entryList({ QStringLiteral("kelvra_app_filter.unreadable-*.json") }, QDir::Files);
}

// Converts the sample link afresh on each call, so an expected value never shares state with the
// configuration handed to apply. The comparisons rely on equal links converting to equal JSON.
nlohmann::json base() { return KelvraVlessToRoziRudConverter::configuration(KelvraVlessToRoziRudConverter::parse(QString::fromLatin1(kSampleVlessLink))); }

KelvraRoutingPolicy routing(KelvraRoutingMode mode)
{
    KelvraRoutingPolicy policy = KelvraRoutingPolicy::defaultPolicy();
    policy.mode = mode;
    return policy;
}

} // namespace

TEST(AppFilterStore, WithoutAFileStartsEmptyAndTheFirstSaveCreatesIt)
{
    // The test does not create these two folders, so save has to make them before it can write the
    // file.
    const QString file = home() + QStringLiteral("/new/folder/kelvra_app_filter.json");
    KelvraAppFilterStore store(file);
    EXPECT_EQ(store.policy(), KelvraAppFilterPolicy());
    // A missing file counts as an empty policy, not as a load error; otherwise the first save
    // would be refused.
    EXPECT_FALSE(store.loadError());

    QSignalSpy published(&store, &KelvraAppFilterStore::policyChanged);
    KelvraAppFilterPolicy given = policyWith({ programRule(QStringLiteral("/usr/bin/curl"), KelvraAppFilterAction::block) });
    // A caller's schema version is not kept: 7 goes in, and both the published policy and the file
    // carry 1.
    given.schemaVersion = 7;
    const QString revision = store.save(given);

    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(store.policy().revision, revision);
    EXPECT_EQ(store.policy().schemaVersion, 1);
    // 36 is the length of a UUID in text without braces: 32 hex digits and 4 hyphens. Only length
    // and upper case are checked.
    EXPECT_EQ(revision.size(), 36);
    EXPECT_EQ(revision, revision.toUpper());
    EXPECT_EQ(KelvraAppFilterPolicy::decode(readFile(file)), store.policy());
    // Read and write for the owner, nothing for group or others.
    EXPECT_EQ(posixMode(file), 0600);

    // A second store reads what the first saved; equal rules still get a new revision.
    EXPECT_EQ(KelvraAppFilterStore(file).policy(), store.policy());
    EXPECT_NE(store.save(store.policy()), revision);
}

TEST(AppFilterStore, AnUnreadableFileIsReportedAndNeverOverwritten)
{
    const struct {
        const char* what;
        // Serves twice: as the file's contents before loading and as the exact bytes expected
        // after the refused save. The duplicate rules come from encode() itself, which accepts
        // them, so it is loading that must reject them.
        QByteArray bytes;
    } cases[] = {
        { "not JSON", "{\"schemaVersion\":1," },
        { "a missing member", R"({"schemaVersion":1,"rules":[]})" },
        { "a later schema", R"({"schemaVersion":2,"revision":"r","rules":[]})" },
        { "two rules for one program", policyWith({ programRule(QStringLiteral("/usr/bin/curl"), KelvraAppFilterAction::block),
                                                        programRule(QStringLiteral("/usr/bin/curl"), KelvraAppFilterAction::vpn) })
                                            .encode() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(policyFile(), c.bytes);
        KelvraAppFilterStore store(policyFile());
        EXPECT_EQ(store.policy(), KelvraAppFilterPolicy());
        // ASSERT stops here because the next line dereferences the optional.
        ASSERT_TRUE(store.loadError());
        EXPECT_FALSE(store.loadError()->isEmpty());

        // The rule offered is a valid one, so the refusal can only come from the earlier load
        // failure.
        EXPECT_EQ(appFilterFailure([&] { store.save(policyWith({ programRule(QStringLiteral("/usr/bin/wget"), KelvraAppFilterAction::vpn) })); }),
            KelvraAppFilterError::Case::unreadablePolicy);
        EXPECT_EQ(readFile(policyFile()), c.bytes);
        // A refused save must leave the error standing, or a second attempt would overwrite the
        // file.
        EXPECT_TRUE(store.loadError());
    }
}

TEST(AppFilterStore, ResetKeepsTheUnreadableFileAsideAndStartsEmpty)
{
    writeFile(policyFile(), "garbage");
    KelvraAppFilterStore store(policyFile());
    ASSERT_TRUE(store.loadError());
    // Attached after construction, so it counts just the change made by the reset and not the
    // failure found while loading.
    QSignalSpy errorChanges(&store, &KelvraAppFilterStore::loadErrorChanged);

    store.resetUnreadable();

    EXPECT_FALSE(store.loadError());
    EXPECT_EQ(errorChanges.count(), 1);
    const QStringList aside = asideFiles();
    ASSERT_EQ(aside.size(), 1);
    // The name must hold 36 hex digits or hyphens between the prefix and .json, which keeps files
    // from separate resets apart.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^kelvra_app_filter\\.unreadable-[0-9A-Fa-f-]{36}\\.json$")).match(aside[0]).hasMatch());
    EXPECT_EQ(readFile(FilePath::sharedDirectory() + QLatin1Char('/') + aside[0]), "garbage");
    // The empty policy has to be on disk as well as in memory, so a new store on this path would
    // load without error.
    const KelvraAppFilterPolicy saved = KelvraAppFilterPolicy::decode(readFile(policyFile()));
    EXPECT_TRUE(saved.rules.isEmpty());
    EXPECT_EQ(saved.schemaVersion, 1);
    EXPECT_EQ(store.policy(), saved);

    // Readable now: saves go through, and another reset does nothing.
    store.resetUnreadable();
    EXPECT_EQ(asideFiles().size(), 1);
    EXPECT_NO_THROW(store.save(policyWith({ programRule(QStringLiteral("/usr/bin/wget"), KelvraAppFilterAction::vpn) })));
}

TEST(AppFilterStore, AFolderInPlaceOfTheFileIsUnreadableAndMovedAside)
{
    // mkpath makes a directory at the very path where the store expects a file, so something
    // exists there but cannot be read as a policy.
    QDir().mkpath(policyFile());
    KelvraAppFilterStore store(policyFile());
    ASSERT_TRUE(store.loadError());
    store.resetUnreadable();
    EXPECT_FALSE(store.loadError());
    EXPECT_TRUE(QFileInfo(policyFile()).isFile());
    // The folder keeps its contents under the new name, and a regular file now takes the path it
    // freed.
    EXPECT_EQ(QDir(FilePath::sharedDirectory()).entryList({ QStringLiteral("kelvra_app_filter.unreadable-*") }, QDir::Dirs).size(), 1);
}

TEST(AppFilterStore, AWrittenPolicyIsPublishedEvenWhenProtectingItFails)
{
    // The second constructor argument is a step called with the path to protect. This one throws
    // each time, and save must not pass that on: the new policy is already written, so memory
    // would otherwise lag behind the file.
    KelvraAppFilterStore store(policyFile(), [](const QString& path) {
        throw DomainError(QStringLiteral("KelvraFiles"), 10, QStringLiteral("Cannot protect ") + path);
    });
    const QString revision = store.save(policyWith({ programRule(QStringLiteral("/usr/bin/curl"), KelvraAppFilterAction::direct) }));
    EXPECT_EQ(store.policy().revision, revision);
    EXPECT_EQ(KelvraAppFilterPolicy::decode(readFile(policyFile())), store.policy());
}

TEST(AppFilterStore, AFailedSaveChangesNothing)
{
    KelvraAppFilterStore store(policyFile());
    const QString revision = store.save(policyWith({ programRule(QStringLiteral("/usr/bin/curl"), KelvraAppFilterAction::direct) }));
    const QByteArray before = readFile(policyFile());
    // Invalid rules are refused before anything is written.
    EXPECT_EQ(appFilterFailure([&] { store.save(policyWith({ programRule(QStringLiteral("relative/path"), KelvraAppFilterAction::vpn) })); }),
        KelvraAppFilterError::Case::invalidRule);
    EXPECT_EQ(store.policy().revision, revision);
    EXPECT_EQ(readFile(policyFile()), before);
}

TEST(AppFilterPreparation, OutsideTheSystemExtensionBuildNoFilterIsApplied)
{
    Variant::useSystemExtension = false;
    const KelvraAppFilterPolicy policy = policyWith({ programRule(QStringLiteral("/usr/bin/env"), KelvraAppFilterAction::block) });
    // With the system extension off, even an unusable policy leaves the configuration untouched;
    // the fail-safe form is for the other build.
    for (const bool usable : { true, false }) {
        const auto result = KelvraAppFilterPreparation::apply(base(), routing(KelvraRoutingMode::fullVPN), policy, usable);
        EXPECT_EQ(result.configuration, base());
        EXPECT_FALSE(result.snapshot);
    }
}

TEST(AppFilterPreparation, AnUnusablePolicyGivesTheFailSafeForm)
{
    Variant::useSystemExtension = true;
    // The last argument marks the policy as unusable, so its block rule is not turned into a
    // snapshot and the fail-safe configuration is returned.
    const auto result = KelvraAppFilterPreparation::apply(base(), routing(KelvraRoutingMode::customRules),
        policyWith({ programRule(QStringLiteral("/usr/bin/env"), KelvraAppFilterAction::block) }), false);
    EXPECT_EQ(result.configuration, KelvraAppFilterConfig::applyFailSafe(base(), false));
    EXPECT_FALSE(result.snapshot);
}

TEST(AppFilterPreparation, APolicyThatChangesNoRoutingAddsNothing)
{
    Variant::useSystemExtension = true;
    // Sending a program through the VPN is already what fullVPN does, so this rule adds nothing
    // there. Under customRules the same rule makes a difference and yields a snapshot.
    const KelvraAppFilterPolicy policy = policyWith({ programRule(QStringLiteral("/usr/bin/env"), KelvraAppFilterAction::vpn) });
    const auto result = KelvraAppFilterPreparation::apply(base(), routing(KelvraRoutingMode::fullVPN), policy, true);
    EXPECT_EQ(result.configuration, base());
    EXPECT_FALSE(result.snapshot);
    EXPECT_FALSE(KelvraAppFilterPreparation::snapshotJSON(policy, routing(KelvraRoutingMode::fullVPN)));
    EXPECT_TRUE(KelvraAppFilterPreparation::snapshotJSON(policy, routing(KelvraRoutingMode::customRules)));
}

TEST(AppFilterPreparation, AUsablePolicyGivesTheSnapshotAndItsDigestInTheConfiguration)
{
    Variant::useSystemExtension = true;
    // /usr/bin/env exists; the second program does not any more.
    const KelvraAppFilterPolicy policy = policyWith({ programRule(QStringLiteral("/usr/bin/env"), KelvraAppFilterAction::direct),
        programRule(QStringLiteral("/opt/gone/tool"), KelvraAppFilterAction::block) });

    const auto result = KelvraAppFilterPreparation::apply(base(), routing(KelvraRoutingMode::fullVPN), policy, true);

    ASSERT_TRUE(result.snapshot);
    // Building the snapshot twice must give identical text, because its digest is both the
    // marker's source and the key for loading it.
    EXPECT_EQ(result.snapshot, KelvraAppFilterPreparation::snapshotJSON(policy, routing(KelvraRoutingMode::fullVPN)));
    const QString digest = KelvraAppFilterSnapshot::sha256(*result.snapshot);
    EXPECT_EQ(result.configuration["kelvra_app_filter"]["marker"], KelvraAppFilterConfig::markerBase(digest).toStdString());
    const nlohmann::json& rules = result.configuration["route"]["rules"];
    ASSERT_EQ(rules.size(), 3u);
    // The whole array is compared, so the missing program must not appear beside env. The path is
    // canonical: where /usr/bin/env is a symbolic link, its target is expected.
    EXPECT_EQ(rules[1]["process_path"], nlohmann::json::array({ QFileInfo(QStringLiteral("/usr/bin/env")).canonicalFilePath().toStdString() }));
    EXPECT_EQ(rules[1]["outbound"], "direct");

    // Stored without naming a key; the digest of the text is enough to load it again.
    KelvraAppFilterPreparation::storeSnapshot(result.snapshot);
    EXPECT_EQ(KelvraAppFilterSnapshotStore::load(digest), result.snapshot);
    // apply returns no snapshot in several cases, so storing nothing has to be accepted.
    EXPECT_NO_THROW(KelvraAppFilterPreparation::storeSnapshot(std::nullopt));
}
