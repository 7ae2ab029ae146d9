// An unreadable rules file and its recovery; the set-up of the tunnel service and helper.

#include "tests/routing/appfilter/MacAppFilterTestSupport.h"

#include "Library/core/FilePath.h"
#include "Library/tunnel/SystemExtension.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace kelvra;
using namespace kelvra::test;

namespace {

// Tests the way back from a rules file that cannot be read, and the set-up of system components.
// The recovery tests write the broken file before building the fixture, because its store reads
// the file then; editing stays locked until Start over moves the file aside and saves an empty
// policy. The set-up tests trigger the set-up and compare the calls recorded in setUpCalls with
// the notice and error left on the model. Some replace the environment's functions to choose the
// outcome of a step.
const QString kBroken = QStringLiteral("{ this is not json");

// Worked out at each call instead of being kept, because one test moves the shared directory by
// changing KELVRA_HOME.
QString rulesFile() { return FilePath::sharedDirectory() + QLatin1Char('/') + KelvraAppFilterStore::fileName; }

void writeBrokenRules()
{
    // The file is closed when this function returns, so its content is on disk before a fixture is
    // built.
    QFile file(rulesFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kBroken.toUtf8());
}

QStringList asideFiles()
{
    return QDir(FilePath::sharedDirectory()).entryList({ QStringLiteral("kelvra_app_filter.unreadable-*.json") }, QDir::Files);
}

} // namespace

TEST(MacAppFilterRecovery, AnUnreadableFileShowsTheRecoveryAndLocksEditing)
{
    writeBrokenRules();
    MacAppFilterFixture fixture;
    // The error is already there before the editor opens: the store found it while the fixture was
    // being built.
    ASSERT_TRUE(fixture.store().loadError());
    const KelvraAppFilterCandidate tool { KelvraAppFilterRule::Kind::executable, QStringLiteral("tool"),
        makeProgram(fixture.folder(), QStringLiteral("tool")), std::nullopt };
    // Offered before opening, so that the row's menu exists and can be checked as disabled.
    fixture.candidates.programs = { tool };
    KelvraMacAppFilterView& view = fixture.open();

    EXPECT_TRUE(shown(view, QStringLiteral("kelvra.macAppFilter.unreadable")));
    // Compared by its beginning, since the rest is the reason for the read failure.
    EXPECT_TRUE(shownText(view, QStringLiteral("kelvra.macAppFilter.unreadable.text")).startsWith(QStringLiteral("Saved app rules cannot be read: ")));
    EXPECT_EQ(shownText(view, QStringLiteral("kelvra.macAppFilter.status")),
        QStringLiteral("Saved app rules cannot be read. Existing VPN rules have not been changed. Recover the saved rules before "
                       "applying changes."));
    EXPECT_FALSE(enabled(view, QStringLiteral("kelvra.macAppFilter.addApp")));
    EXPECT_FALSE(enabled(view, QStringLiteral("kelvra.macAppFilter.addProgram")));
    EXPECT_FALSE(enabled(view, QStringLiteral("kelvra.macAppFilter.candidate.") + tool.id() + QStringLiteral(".menu")));
    EXPECT_FALSE(enabled(view, QStringLiteral("kelvra.macAppFilter.save")));
    EXPECT_FALSE(fixture.model().canEditRules()) << "rule pickers and delete buttons follow it";

    // Nothing is added meanwhile, not even by a call that bypasses the disabled controls.
    await(fixture.model().addRule(tool.path, tool.kind, KelvraAppFilterAction::vpn));
    EXPECT_TRUE(fixture.model().draft().rules.isEmpty());
}

TEST(MacAppFilterRecovery, StartOverKeepsACopyAndSavesTheEmptyPolicy)
{
    writeBrokenRules();
    MacAppFilterFixture fixture;
    KelvraMacAppFilterView& view = fixture.open();
    press(view, QStringLiteral("kelvra.macAppFilter.startOver"));
    ASSERT_TRUE(fixture.settle());

    EXPECT_FALSE(fixture.store().loadError());
    EXPECT_FALSE(shown(view, QStringLiteral("kelvra.macAppFilter.unreadable")));
    const QStringList aside = asideFiles();
    ASSERT_EQ(aside.size(), 1);
    // The middle part has 36 characters, the length of a UUID with 32 hexadecimal digits and 4
    // dashes. It keeps copies from several recoveries apart.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^kelvra_app_filter\\.unreadable-[0-9a-fA-F-]{36}\\.json$")).match(aside.first()).hasMatch());
    QFile copy(FilePath::sharedDirectory() + QLatin1Char('/') + aside.first());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The copy must match byte for byte, as it is what remains of the user's rules.
    EXPECT_EQ(copy.readAll(), kBroken.toUtf8());
    EXPECT_TRUE(fixture.store().policy().rules.isEmpty());
    // The old file was moved away, so a file at this path shows that the empty policy was really
    // written.
    EXPECT_TRUE(QFile::exists(rulesFile()));
    EXPECT_EQ(fixture.model().draft(), fixture.store().policy());
    EXPECT_TRUE(enabled(view, QStringLiteral("kelvra.macAppFilter.addProgram")));
    EXPECT_TRUE(fixture.model().notice()) << "the save reports its outcome";
}

TEST(MacAppFilterRecovery, AFailedMoveShowsTheStoresError)
{
    // A home so deep that the rules file's path still fits the system's limit and the name
    // it would be moved to no longer does: the move fails, for root too. Below a folder of
    // this case's own: test programs run side by side, and the cases after this one keep
    // their home.
    const QTemporaryDir root(QDir::tempPath() + QStringLiteral("/kelvra-deep-XXXXXX"));
    ASSERT_TRUE(root.isValid());
    QString deep = root.path();
    const QString part = QStringLiteral("/") + QString(200, QLatin1Char('d'));
    // Each round adds 201 characters, and 200 per folder name stays below the usual limit of 255.
    // With a root of 30 characters, 19 rounds give 3849; another would pass 4050 once "/shared" is
    // added.
    while (deep.size() + part.size() + QStringLiteral("/shared").size() <= 4050) {
        deep += part;
    }
    // Fills up the exact rest. From 3849 that is 4050 - 3849 - 7 - 1 = 193 letters, so the home
    // has 4043 characters and 4050 with "/shared".
    deep += QStringLiteral("/") + QString(4050 - deep.size() - QStringLiteral("/shared").size() - 1, QLatin1Char('e'));
    ASSERT_TRUE(QDir().mkpath(deep));
    // Declared after the folder and before the fixture, so at the end the fixture goes first, then
    // the variable is restored, then the folder is deleted.
    const ScopedEnvironment home("KELVRA_HOME", deep.toUtf8());
    // The copy's name has 29 + 36 + 5 = 70 characters. With a slash its path would be 4050 + 71 =
    // 4121 long, above the Linux limit of 4096.
    ASSERT_EQ(FilePath::sharedDirectory().size(), 4050);
    writeBrokenRules();
    MacAppFilterFixture fixture;
    KelvraMacAppFilterView& view = fixture.open();
    press(view, QStringLiteral("kelvra.macAppFilter.startOver"));

    // A failed move keeps the load error and the recovery section, so editing stays locked.
    EXPECT_TRUE(fixture.store().loadError());
    EXPECT_TRUE(shown(view, QStringLiteral("kelvra.macAppFilter.unreadable")));
    EXPECT_TRUE(shownText(view, QStringLiteral("kelvra.macAppFilter.error")).startsWith(QStringLiteral("Cannot move ")));
    EXPECT_TRUE(asideFiles().isEmpty());
    QFile broken(rulesFile());
    ASSERT_TRUE(broken.open(QIODevice::ReadOnly));
    EXPECT_EQ(broken.readAll(), kBroken.toUtf8()) << "the unreadable file is left as it was";
}

TEST(MacAppFilterSetUp, OutsideTheInstallFolderOnlyTheMoveMessageShows)
{
    // With the install folder set to the temporary folder, the app counts as being outside it, and
    // the set-up stops before its first step.
    qputenv("KELVRA_INSTALL_DIR", QDir::tempPath().toUtf8());
    MacAppFilterFixture fixture;
    KelvraMacAppFilterView& view = fixture.open();
    press(view, QStringLiteral("kelvra.macAppFilter.setup"));
    ASSERT_TRUE(fixture.settle());
    EXPECT_EQ(fixture.model().error(), QStringLiteral("Move Kelvra to its install folder before setting up system components."));
    EXPECT_FALSE(fixture.model().notice());
    EXPECT_TRUE(fixture.setUpCalls.isEmpty()) << "nothing installed";
    // The variable belongs to the whole process, so it is removed for the tests that follow.
    qunsetenv("KELVRA_INSTALL_DIR");
}

TEST(MacAppFilterSetUp, OtherwiseTheHelpersRegistrationErrorShows)
{
    qunsetenv("KELVRA_INSTALL_DIR");
    SystemExtension::shared().setInstalled(true);
    MacAppFilterFixture fixture;
    KelvraMacAppFilterView& view = fixture.open();
    press(view, QStringLiteral("kelvra.macAppFilter.setup"));
    ASSERT_TRUE(fixture.settle());
    // The installation step ran and was not the problem; the error comes from registering the
    // helper afterwards.
    EXPECT_EQ(fixture.setUpCalls, QStringList { QStringLiteral("install") });
    EXPECT_EQ(shownText(view, QStringLiteral("kelvra.macAppFilter.error")),
        QStringLiteral("This Kelvra build has no root helper, so applications behind connections cannot be identified."));
    EXPECT_FALSE(fixture.model().notice());
    EXPECT_TRUE(fixture.tunnel().calls().filter(QStringLiteral("operation")).isEmpty()) << "setting up never connects";
}

TEST(MacAppFilterSetUp, OutcomesOfTheInstallationAndTheHelper)
{
    struct Case {
        const char* name;
        std::optional<int> installed;
        HelperServiceManager::Status helper;
        QStringList calls;
        std::optional<QString> notice;
    };
    const QString requested = QStringLiteral(
        "System component setup requested. Approve any pending requests in your desktop's settings. VPN has not been connected.");
    // A needed restart ends the set-up before the helper is touched. Otherwise the helper's status
    // decides: requiresApproval opens the settings, notRegistered registers it. The last case
    // shows that an installation without a result code also goes on to the helper.
    const QList<Case> cases {
        { "restart needed", int(SystemExtension::willCompleteAfterReboot), HelperServiceManager::Status::notRegistered,
            { QStringLiteral("install") },
            QStringLiteral("The system requires a restart to finish enabling the tunnel service. VPN has not been connected.") },
        { "helper waits for approval", int(SystemExtension::completed), HelperServiceManager::Status::requiresApproval,
            { QStringLiteral("install"), QStringLiteral("openApprovalSettings") }, requested },
        { "helper registers", std::nullopt, HelperServiceManager::Status::notRegistered,
            { QStringLiteral("install"), QStringLiteral("register") }, requested },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        MacAppFilterFixture fixture;
        // Set for each case, as the shared manager would otherwise keep the previous status.
        HelperServiceManager::shared().setRootHelperStatus(test.helper);
        // The captures of a coroutine lambda live in the lambda object, not in the coroutine, so
        // the function must stay in place until the task ends; settle() below waits for the
        // set-up.
        fixture.environment().installTunnelService = [&fixture, installed = test.installed]() -> QCoro::Task<std::optional<int>> {
            fixture.setUpCalls.append(QStringLiteral("install"));
            co_return installed;
        };
        fixture.environment().registerRootHelper = [&fixture]() -> QCoro::Task<void> {
            fixture.setUpCalls.append(QStringLiteral("register"));
            co_return;
        };
        KelvraMacAppFilterView& view = fixture.open();
        press(view, QStringLiteral("kelvra.macAppFilter.setup"));
        ASSERT_TRUE(fixture.settle());
        // The lists are compared whole, so the order of the calls counts too.
        EXPECT_EQ(fixture.setUpCalls, test.calls);
        EXPECT_EQ(fixture.model().notice(), test.notice);
        EXPECT_FALSE(fixture.model().error());
    }
}

TEST(MacAppFilterSetUp, NothingHappensWhileTheTunnelMovesOrTheCoordinatorIsBusy)
{
    for (TunnelStatus status : { TunnelStatus::connecting, TunnelStatus::disconnecting }) {
        MacAppFilterFixture fixture;
        fixture.tunnel().setStatusNow(status);
        fixture.open();
        // Called on the model directly, so the model's own check is tested and not merely a
        // disabled button.
        await(fixture.model().setUpSystemComponents());
        EXPECT_TRUE(fixture.setUpCalls.isEmpty()) << int(status);
    }
    MacAppFilterFixture fixture;
    // Makes the coordinator busy with an operation that the editor did not start, while the
    // tunnel's status is left alone.
    fixture.tunnel().beginForeignOperation(false);
    fixture.open();
    await(fixture.model().setUpSystemComponents());
    EXPECT_TRUE(fixture.setUpCalls.isEmpty());
    fixture.tunnel().endForeignOperation();
    // The operation may end a little after it is told to, so the test waits before the fixture is
    // destroyed.
    ASSERT_TRUE(waitUntil([&] { return !fixture.tunnel().isBusy(); }));
}
