/*
 * Runs TerminalController on a recording kit and watches both sides: the generated config files in
 * the runtime directory and what the kit's app was given. The controller composes its config text
 * from a source, a theme and a configuration, writes it to a generated file and loads it through
 * the kit; a change takes hold only if the kit has no complaint. Wake-ups, actions and clipboard
 * requests come back the other way through the callbacks registered with the app. The tests count
 * files in one directory, so a controller has to remove its own when it ends.
 */
#include "GhosttyTerminal/TerminalCallbackBridge.h"
#include "GhosttyTerminal/TerminalController.h"
#include "GhosttyTerminal/TerminalGeneratedConfigFiles.h"
#include "GhosttyTerminal/TerminalSurfaceCoordinator.h"
#include "Library/core/FilePath.h"
#include "tests/ghostty_terminal/RecordingTerminalKit.h"
#include "tests/support/QStringPrinting.h"
#include "tests/support/TestSupport.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace kelvra;
using kelvra::test::RecordingTerminalKit;

namespace {

// Filters by prefix because the runtime directory may hold other files, such as a socket's lock.
QStringList generatedFiles()
{
    return QDir(FilePath::runtimeDirectory()).entryList({ QStringLiteral("ghostty-config-*") }, QDir::Files, QDir::Name);
}

// A file that can't be opened reads as a null string, which compares equal to an empty text.
QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Light comes first and dark second. The tests give the two different colours so that the
// background line shows which scheme was rendered.
TerminalTheme themeWithBackgrounds(const QString& light, const QString& dark)
{
    return { TerminalConfiguration::build([&](auto& b) { b.background(light); }),
        TerminalConfiguration::build([&](auto& b) { b.background(dark); }) };
}

// The tests declare the kit before the controller, so it is still there when the controller is
// destroyed and gives its app back.
std::shared_ptr<TerminalController> makeController(RecordingTerminalKit& kit, TerminalController::ConfigSource source,
    TerminalTheme theme = {}, TerminalConfiguration configuration = {})
{
    return std::make_shared<TerminalController>(std::move(source), std::move(theme), std::move(configuration), kit);
}

} // namespace

TEST(TerminalController, NoneWithNothingToAddWritesOneDefaultFileAndRemovesItAtTheEnd)
{
    RecordingTerminalKit kit;
    {
        // The controller lives in this inner block so that its destructor has run before the
        // checks on leftover files and live apps.
        const auto controller = makeController(kit, TerminalController::ConfigSource::none());
        const QStringList files = generatedFiles();
        ASSERT_EQ(files.size(), 1);
        // The name is the prefix, a UUID in upper-case hex and ".conf". The prefix is also what
        // the file helper above searches for.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^ghostty-config-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.conf$"))
                        .match(files.first())
                        .hasMatch())
            << files.first().toStdString();
        // With nothing to add, the default text is written exactly as it is, without a closing
        // line break, and the source stays "none".
        EXPECT_EQ(readFile(FilePath::runtimeDirectory() + QLatin1Char('/') + files.first()), defaultBaseConfigContents());
        EXPECT_EQ(controller->configSource(), TerminalController::ConfigSource::none());
        EXPECT_FALSE(controller->lastConfigurationIssue());
        EXPECT_NE(controller->app(), nullptr);
        // Only the owner may list or enter the directory that holds the files.
        EXPECT_EQ(test::posixMode(FilePath::runtimeDirectory()), 0700);
    }
    EXPECT_TRUE(generatedFiles().isEmpty());
    EXPECT_TRUE(kit.liveApps.isEmpty());
}

TEST(TerminalController, NoneWithAThemeKeepsOnlyTheComposedFile)
{
    RecordingTerminalKit kit;
    const auto controller = makeController(kit, TerminalController::ConfigSource::none(), themeWithBackgrounds("F7F7F7", "212121"));
    ASSERT_EQ(generatedFiles().size(), 1);
    // The default text has no break after its last line, so one is needed before the theme's line.
    // Composed contents end with a break, unlike the plain default.
    const QString expected = defaultBaseConfigContents() + QStringLiteral("\nbackground = F7F7F7\n");
    // Once there is a theme line, the source is no longer "none" but the generated text itself.
    // The same text must be found in the managed file and in what the app loaded.
    EXPECT_EQ(controller->configSource(), TerminalController::ConfigSource::generated(expected));
    EXPECT_EQ(readFile(*controller->managedConfigPath()), expected);
    EXPECT_EQ(kit.liveApps.first()->contents, expected);
}

TEST(TerminalController, NeverDeletesTheUsersOwnFile)
{
    RecordingTerminalKit kit;
    const QString userFile = test::home() + QStringLiteral("/my-terminal.conf");
    {
        // The block closes the file, and so flushes it, before a controller reads it.
        QFile file(userFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("font-size = 15\n");
    }
    {
        const auto plain = makeController(kit, TerminalController::ConfigSource::file(userFile));
        EXPECT_EQ(kit.liveApps.first()->contents, QStringLiteral("font-size = 15\n"));
        // With no lines to add, the user's file is loaded directly. The controller then manages no
        // path, and so has nothing of its own to delete.
        EXPECT_FALSE(plain->managedConfigPath());
        EXPECT_TRUE(generatedFiles().isEmpty());

        // Theme lines turn the user's text into the template of a generated file.
        const auto themed = makeController(kit, TerminalController::ConfigSource::file(userFile), themeWithBackgrounds("FFFFFF", "000000"));
        EXPECT_EQ(themed->renderedConfigContents(), QStringLiteral("font-size = 15\nbackground = FFFFFF\n"));
        // The plain controller is still alive here and has no generated file, so the one found
        // belongs to the themed controller.
        EXPECT_EQ(generatedFiles().size(), 1);
    }
    // Both controllers are gone by now: the generated file went with its owner and the user's file
    // stayed.
    EXPECT_TRUE(QFile::exists(userFile));
    EXPECT_TRUE(generatedFiles().isEmpty());
}

TEST(TerminalController, AMissingFileFallsBackToTheDefault)
{
    RecordingTerminalKit kit;
    const auto controller = makeController(kit, TerminalController::ConfigSource::file(test::home() + QStringLiteral("/missing.conf")));
    // A path that does not exist is treated as if no source had been given. It isn't recorded as
    // an issue, and the app is created all the same.
    EXPECT_EQ(controller->configSource(), TerminalController::ConfigSource::none());
    EXPECT_FALSE(controller->lastConfigurationIssue());
    EXPECT_NE(controller->app(), nullptr);
}

TEST(TerminalController, ARejectedChangeKeepsTheOldFileAndConfiguration)
{
    RecordingTerminalKit kit;
    // Stands in for the kit's own checking: an empty list accepts the contents, a filled one
    // rejects them. The trigger is a palette index that only the change below brings in, so the
    // first configuration passes.
    kit.diagnose = [](const QString& contents) {
        return contents.contains(QLatin1String("palette = 300"))
            ? QStringList { QStringLiteral("line 6: invalid value for palette: 300=#000000"), QStringLiteral("line 7: expected \"key = value\"") }
            : QStringList();
    };
    const auto controller = makeController(kit, TerminalController::ConfigSource::none(), themeWithBackgrounds("FFFFFF", "000000"));
    // Path and contents are copied before the change, to compare with afterwards.
    const QString oldPath = *controller->managedConfigPath();
    const QString oldContents = controller->renderedConfigContents();

    int announced = 0;
    const bool changed = controller->updateConfiguration(
        TerminalConfiguration::build([](auto& b) { b.palette(300, QStringLiteral("#000000")); }), [&] { ++announced; });

    // A rejected change answers false and does not call the announcement.
    EXPECT_FALSE(changed);
    EXPECT_EQ(announced, 0);
    // The issue joins the kit's messages with " | " behind a fixed prefix, so that several fit on
    // one line.
    EXPECT_EQ(controller->lastConfigurationIssue(),
        QStringLiteral("ghostty config diagnostics: line 6: invalid value for palette: 300=#000000 | line 7: expected \"key = value\""));
    // The file written for the attempt is gone again and the old one is still the only one, under
    // its old name.
    EXPECT_EQ(generatedFiles(), QStringList { QFileInfo(oldPath).fileName() });
    EXPECT_EQ(controller->renderedConfigContents(), oldContents);
    // The configuration must fall back as well. If it kept the rejected palette, the next change
    // would be made against a state that was never loaded.
    EXPECT_TRUE(controller->terminalConfiguration().commands.isEmpty());

    // A good change afterwards replaces the file, clears the issue and reaches the app.
    EXPECT_TRUE(controller->updateConfiguration(TerminalConfiguration::build([](auto& b) { b.fontSize(16); })));
    EXPECT_FALSE(controller->lastConfigurationIssue());
    // An accepted change goes to a file with a new name and the old file is removed, so there is
    // still one.
    EXPECT_FALSE(QFile::exists(oldPath));
    EXPECT_EQ(generatedFiles().size(), 1);
    EXPECT_TRUE(kit.liveApps.first()->contents.contains(QLatin1String("font-size = 16")));
}

TEST(TerminalController, ChangesThatChangeNothingAnswerFalse)
{
    RecordingTerminalKit kit;
    const auto controller = makeController(kit, TerminalController::ConfigSource::none(), themeWithBackgrounds("FFFFFF", "000000"));
    int announced = 0;
    const auto announce = [&] { ++announced; };
    // Drops the calls recorded while the controller was set up, so that the list can be compared
    // exactly.
    kit.calls.clear();

    EXPECT_FALSE(controller->updateColorScheme(TerminalColorScheme::light, announce));
    // Setting the scheme already in force answers false and announces nothing, yet the app is
    // still told. It is the one call made: no new config was loaded.
    EXPECT_EQ(kit.calls, QStringList { QStringLiteral("appSetColorScheme 0") });
    EXPECT_FALSE(controller->updateTheme(themeWithBackgrounds("FFFFFF", "000000"), announce));
    EXPECT_FALSE(controller->updateConfiguration({}, announce));
    EXPECT_EQ(announced, 0);

    EXPECT_TRUE(controller->updateColorScheme(TerminalColorScheme::dark, announce));
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(controller->effectiveColorScheme(), TerminalColorScheme::dark);
    // Changing the scheme picks the theme's other half, so the file is composed anew with the dark
    // background. The app receives both that text and the scheme, as 1.
    EXPECT_TRUE(kit.liveApps.first()->contents.contains(QLatin1String("background = 000000")));
    EXPECT_EQ(kit.liveApps.first()->colorScheme, 1);
    EXPECT_EQ(generatedFiles().size(), 1);
}

TEST(TerminalController, LeftoverFilesOfAnEndedProcessAreRemoved)
{
    // Has the form of a generated name, though no controller here made it. The other file must
    // survive, as the directory is shared with things that are not config files.
    const QString leftover = FilePath::runtimeDirectory() + QStringLiteral("/ghostty-config-00000000-0000-0000-0000-000000000000.conf");
    const QString other = FilePath::runtimeDirectory() + QStringLiteral("/kelvra.sock.lock");
    for (const QString& path : { leftover, other }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    TerminalGeneratedConfigFiles::removeLeftovers();
    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_TRUE(QFile::exists(other));
}

TEST(TerminalController, AWakeUpTicksOnlyWhileTheGateIsOpen)
{
    RecordingTerminalKit kit;
    const auto controller = makeController(kit, TerminalController::ConfigSource::none());
    int woken = 0;
    // The gate closure captures this by reference, so it is asked afresh at each wake-up and can
    // be opened midway.
    bool open = false;
    controller->onWakeup = [&] { ++woken; };
    controller->shouldProcessWakeup = [&] { return open; };

    kit.wakeUp(kit.liveApps.first());
    // A closed gate stops both the tick and the notice to the host.
    EXPECT_EQ(kit.appTicks, 0);
    EXPECT_EQ(woken, 0);

    open = true;
    kit.wakeUp(kit.liveApps.first());
    // One tick, not two: the wake-up that came while the gate was closed is not made up for.
    EXPECT_EQ(kit.appTicks, 1);
    EXPECT_EQ(woken, 1);
}

TEST(TerminalController, ActionsReachTheBridgeOnlyForASurfaceTarget)
{
    RecordingTerminalKit kit;
    const auto controller = makeController(kit, TerminalController::ConfigSource::none());
    const auto coordinator = TerminalSurfaceCoordinator::create();
    const auto bridge = coordinator->bridge();
    int renders = 0;
    bridge->onRenderRequest = [&] { ++renders; };
    const TerminalKitSurface surface = controller->makeSurface(bridge, {}, *coordinator, 1);
    ASSERT_NE(surface, nullptr);
    // The test ties the bridge to its surface by hand.
    bridge->rawSurface = surface;

    TerminalKitAction render;
    render.tag = TerminalKitCode::actionRender;
    RecordingTerminalKit::App* app = kit.liveApps.first();
    EXPECT_FALSE(kit.act(app, { TerminalKitCode::targetApp, nullptr }, render));
    // A surface target without a surface is dropped just like one aimed at the app.
    EXPECT_FALSE(kit.act(app, { TerminalKitCode::targetSurface, nullptr }, render));
    EXPECT_EQ(renders, 0);
    // The answer is false even though the action is delivered, so only the render count tells
    // whether it arrived.
    EXPECT_FALSE(kit.act(app, { TerminalKitCode::targetSurface, surface }, render));
    EXPECT_EQ(renders, 1);
    // The bridge is released before the surface is freed, so the controller has let go of it while
    // the surface still exists.
    controller->releaseBridge(bridge);
    kit.surfaceFree(surface);
}

namespace {

// Plays the user at the confirmation prompt. With an answer set it replies within the call;
// without one it stores the reply, so that a test can give it later, after other things have
// changed.
struct Asker : TerminalSurfaceClipboardConfirmationDelegate {
    QList<std::pair<TerminalClipboardConfirmation, QString>> asked;
    std::optional<bool> answer;
    std::function<void(bool)> pending;
    void terminalSurfaceConfirmClipboard(TerminalClipboardConfirmation reason, const QString& text,
        std::function<void(bool)> reply) override
    {
        asked.append({ reason, text });
        if (answer) {
            reply(*answer);
        } else {
            pending = std::move(reply);
        }
    }
};

} // namespace

TEST(TerminalController, ClipboardCallbacksUseTheClipboardAndAskTheDelegate)
{
    RecordingTerminalKit kit;
    const auto controller = makeController(kit, TerminalController::ConfigSource::none());
    const auto coordinator = TerminalSurfaceCoordinator::create();
    const auto bridge = coordinator->bridge();
    const TerminalKitSurface surface = controller->makeSurface(bridge, {}, *coordinator, 1);
    bridge->rawSurface = surface;
    const TerminalKitRuntimeConfig& runtime = kit.liveApps.first()->runtime;
    // Only the address matters: it is the kit's token for a request and must come back unchanged
    // with the answer.
    int state = 0;

    // Empty mime data leaves the clipboard without text. The read then answers false and completes
    // nothing.
    QGuiApplication::clipboard()->setMimeData(new QMimeData);
    EXPECT_FALSE(runtime.readClipboardCallback(bridge.get(), TerminalKitCode::clipboardStandard, &state));
    EXPECT_TRUE(kit.completedRequests.isEmpty());

    // Two entries of the same type show that the first is taken, and that they are not joined.
    const TerminalKitClipboardContent entries[2] = { { "text/plain", "first" }, { "text/plain", "second" } };
    runtime.writeClipboardCallback(bridge.get(), TerminalKitCode::clipboardStandard, entries, 2);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("first"));
    EXPECT_TRUE(runtime.readClipboardCallback(bridge.get(), TerminalKitCode::clipboardStandard, &state));
    ASSERT_EQ(kit.completedRequests.size(), 1);
    // The tuple holds the text, the request's state and the confirmed flag. An ordinary read is
    // completed within the call and unconfirmed.
    EXPECT_EQ(kit.completedRequests.first(), std::tuple(QStringLiteral("first"), static_cast<void*>(&state), false));

    // Nobody to ask refuses; a delegate's yes hands the text over, confirmed.
    kit.completedRequests.clear();
    runtime.confirmReadClipboardCallback(bridge.get(), "rm -rf ~\n", &state, TerminalKitCode::clipboardRequestPaste);
    ASSERT_EQ(kit.completedRequests.size(), 1);
    // Refusing still completes the request, with an empty text and unconfirmed, so it does not
    // stay open.
    EXPECT_EQ(kit.completedRequests.first(), std::tuple(QString(), static_cast<void*>(&state), false));

    Asker asker;
    asker.answer = true;
    bridge->delegate = &asker;
    kit.completedRequests.clear();
    runtime.confirmReadClipboardCallback(bridge.get(), "secret", &state, TerminalKitCode::clipboardRequestOsc52Read);
    ASSERT_EQ(asker.asked.size(), 1);
    EXPECT_EQ(asker.asked.first().first, TerminalClipboardConfirmation::programRead);
    // After the yes, the text the user was shown is the one handed over, this time with the
    // confirmed flag set.
    EXPECT_EQ(kit.completedRequests, (QList { std::tuple(QStringLiteral("secret"), static_cast<void*>(&state), true) }));

    // An answer that comes after the surface went away reaches nothing.
    asker.answer.reset();
    kit.completedRequests.clear();
    runtime.confirmReadClipboardCallback(bridge.get(), "late", &state, TerminalKitCode::clipboardRequestPaste);
    // Clearing this marks the surface as gone while the reply is still held by the delegate. The
    // stored reply must look at it when called and not rely on the surface it was asked for.
    bridge->rawSurface = nullptr;
    asker.pending(true);
    EXPECT_TRUE(kit.completedRequests.isEmpty());
    controller->releaseBridge(bridge);
    kit.surfaceFree(surface);
}
