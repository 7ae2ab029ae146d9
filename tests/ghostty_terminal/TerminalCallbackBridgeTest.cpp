/*
 * Feeds hand-built kit actions to a TerminalCallbackBridge and checks which delegate reports and
 * closures they reach. Each text-bearing action goes in together with the texts captured from it,
 * and a recording delegate turns the resulting report into one line that a table can compare. The
 * closures for cell size and rendering are set on the bridge itself and work without a delegate.
 * The delegate may implement just some of the reports, and may be destroyed while the bridge lives
 * on.
 */
#include "GhosttyTerminal/TerminalCallbackBridge.h"
#include "tests/support/QStringPrinting.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace kelvra;

namespace {

// Records every report it implements as one line.
struct Everything : TerminalSurfaceTitleDelegate,
                    TerminalSurfaceDesktopNotificationDelegate,
                    TerminalSurfacePwdDelegate,
                    TerminalSurfaceHoverLinkDelegate,
                    TerminalSurfaceBellDelegate,
                    TerminalSurfaceOpenURLDelegate,
                    TerminalSurfaceProgressReportDelegate,
                    TerminalSurfaceCommandFinishedDelegate,
                    TerminalSurfaceCloseDelegate {
    QStringList reports;
    void terminalSurfaceDidChangeTitle(const QString& title) override { reports.append(QStringLiteral("title ") + title); }
    void terminalSurfaceDidRequestNotification(const QString& title, const QString& body) override
    {
        reports.append(QStringLiteral("notify [%1] [%2]").arg(title, body));
    }
    void terminalSurfaceDidChangeWorkingDirectory(const QString& path) override { reports.append(QStringLiteral("pwd ") + path); }
    void terminalSurfaceDidHoverLink(const std::optional<QString>& url) override
    {
        // A missing link is spelled out so that it can't be mistaken for an empty URL in the
        // recorded line.
        reports.append(QStringLiteral("hover ") + url.value_or(QStringLiteral("<none>")));
    }
    void terminalSurfaceDidRingBell() override { reports.append(QStringLiteral("bell")); }
    void terminalSurfaceOpenURL(const QString& url, TerminalOpenURLKind kind) override
    {
        reports.append(QStringLiteral("open %1 [%2]").arg(int(kind)).arg(url));
    }
    void terminalSurfaceDidReportProgress(std::optional<TerminalProgressState> state, std::optional<int> percent) override
    {
        reports.append(QStringLiteral("progress %1 %2").arg(state ? int(*state) : -9).arg(percent ? QString::number(*percent) : QStringLiteral("<none>")));
    }
    void terminalSurfaceCommandDidFinish(std::optional<qint64> exitCode, quint64 durationNanos) override
    {
        reports.append(QStringLiteral("finished %1 %2").arg(exitCode ? QString::number(*exitCode) : QStringLiteral("<none>")).arg(durationNanos));
    }
    void terminalSurfaceDidClose(bool processAlive) override { reports.append(QStringLiteral("close %1").arg(processAlive)); }
};

// Implements the title report and nothing else, to show that a delegate need not take part in the
// other reports.
struct TitlesOnly : TerminalSurfaceTitleDelegate {
    QStringList titles;
    void terminalSurfaceDidChangeTitle(const QString& title) override { titles.append(title); }
};

// Carries a pointer the way the kit does, as a plain 64-bit number. It copies nothing, so the text
// must outlive the action; the literals and the static array used here do.
quint64 word(const char* text)
{
    return quint64(reinterpret_cast<uintptr_t>(text));
}

// Words left out stay zero, which reads as a null pointer, a zero length or a zero number
// depending on the tag.
TerminalKitAction action(quint32 tag, quint64 a = 0, quint64 b = 0, quint64 c = 0)
{
    TerminalKitAction result;
    result.tag = tag;
    result.words[0] = a;
    result.words[1] = b;
    result.words[2] = c;
    return result;
}

} // namespace

TEST(TerminalCallbackBridge, EveryActionTagReachesItsReport)
{
    namespace Code = TerminalKitCode;
    static const char link[] = "https://example.org/xyz";
    // Numbers outside the known ones fall back: open kind 7 is reported as 0 and progress state 9
    // as 1. Packed progress has its state in the low 32 bits and its percent above, where 0xff is
    // -1 as a signed byte and means no percent, while 0 is a real percent. A title without text is
    // not reported at all, but a notification without texts is, with both empty.
    const struct {
        const char* name;
        TerminalKitAction action;
        QString report; // empty: no report
    } cases[] = {
        { "title", action(Code::actionSetTitle, word("vim main.cpp")), QStringLiteral("title vim main.cpp") },
        { "title without text", action(Code::actionSetTitle, 0), {} },
        { "notification", action(Code::actionDesktopNotification, word("Build"), word("done")), QStringLiteral("notify [Build] [done]") },
        { "notification without texts", action(Code::actionDesktopNotification, 0, 0), QStringLiteral("notify [] []") },
        { "working directory", action(Code::actionPwd, word("/home/me")), QStringLiteral("pwd /home/me") },
        { "hovered link", action(Code::actionMouseOverLink, word(link), 19), QStringLiteral("hover https://example.org") },
        { "hover left the link", action(Code::actionMouseOverLink, word(link), 0), QStringLiteral("hover <none>") },
        { "bell", action(Code::actionRingBell), QStringLiteral("bell") },
        { "open as text", action(Code::actionOpenUrl, 1, word(link), 19), QStringLiteral("open 1 [https://example.org]") },
        { "open of kind 0", action(Code::actionOpenUrl, 0, word(link), 19), QStringLiteral("open 0 [https://example.org]") },
        { "open of kind 7", action(Code::actionOpenUrl, 7, word(link), 19), QStringLiteral("open 0 [https://example.org]") },
        { "open without a pointer", action(Code::actionOpenUrl, 2, 0, 0), QStringLiteral("open 2 []") },
        { "progress 9 is set", action(Code::actionProgressReport, 9 | (quint64(40) << 32)), QStringLiteral("progress 1 40") },
        { "progress -1 is no percent", action(Code::actionProgressReport, 3 | (quint64(0xff) << 32)), QStringLiteral("progress 3 <none>") },
        { "progress 0", action(Code::actionProgressReport, 2), QStringLiteral("progress 2 0") },
        { "command exit -1", action(Code::actionCommandFinished, 0xffff, 1500), QStringLiteral("finished <none> 1500") },
        { "command exit 0", action(Code::actionCommandFinished, 0, 0), QStringLiteral("finished 0 0") },
        { "command exit 2", action(Code::actionCommandFinished, 2, 42), QStringLiteral("finished 2 42") },
        { "tab title is ignored", action(Code::actionSetTabTitle, word("x")), {} },
        { "unknown tag", action(99), {} },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A fresh host and bridge per row keep one row's reports out of the next. The host is
        // declared first and so is destroyed after the bridge that points at it.
        Everything host;
        TerminalCallbackBridge bridge;
        bridge.delegate = &host;
        bridge.handleAction(row.action, TerminalActionTexts::capture(row.action));
        // An empty expectation stands for an empty list, not for a list holding one empty line.
        EXPECT_EQ(host.reports, row.report.isEmpty() ? QStringList() : QStringList { row.report });
    }
}

TEST(TerminalCallbackBridge, ClosuresAndPartialDelegates)
{
    TerminalCallbackBridge bridge;
    QList<std::pair<quint32, quint32>> cells;
    int renders = 0;
    bridge.onCellSizeChange = [&](quint32 w, quint32 h) { cells.append({ w, h }); };
    // Width 9 goes in the low half of the word and height 18 in the high half; the closure must
    // get them back in that order.
    const TerminalKitAction cell = action(TerminalKitCode::actionCellSize, 9 | (quint64(18) << 32));
    // A cell size carries no text, so empty captured texts are enough.
    bridge.handleAction(cell, {});
    EXPECT_EQ(cells, (QList<std::pair<quint32, quint32>> { { 9, 18 } }));
    // Render and configuration change without a closure do nothing; with one, both render.
    bridge.handleAction(action(TerminalKitCode::actionRender), {});
    bridge.onRenderRequest = [&] { ++renders; };
    bridge.handleAction(action(TerminalKitCode::actionRender), {});
    bridge.handleAction(action(TerminalKitCode::actionConfigChange), {});
    // Three actions were sent but two counted: the render that came before the closure was set is
    // not kept for later.
    EXPECT_EQ(renders, 2);

    TitlesOnly titles;
    bridge.delegate = &titles;
    const TerminalKitAction title = action(TerminalKitCode::actionSetTitle, word("top"));
    bridge.handleAction(title, TerminalActionTexts::capture(title));
    // This delegate has no bell or close report. Both calls must pass without effect, leaving the
    // title as its sole record.
    bridge.handleAction(action(TerminalKitCode::actionRingBell), {});
    bridge.handleClose(true);
    EXPECT_EQ(titles.titles, QStringList { QStringLiteral("top") });

    {
        // The delegate dies at the end of this block without being detached from the bridge.
        Everything gone;
        bridge.delegate = &gone;
    }
    // The bridge's reference turns null by itself when the delegate is destroyed, so the title
    // sent next finds no one to report to instead of a dead object.
    EXPECT_EQ(bridge.delegate.get(), nullptr);
    bridge.handleAction(title, TerminalActionTexts::capture(title));
}
