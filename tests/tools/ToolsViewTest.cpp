// The tools page: its network links, the debug section that a controlled remote server
// hides, the unread badges of the report lists and the flag row's loading value.

#include "ApplicationLibrary/foundation/NavigationLinks.h"
#include "ApplicationLibrary/foundation/NavigationStackCompat.h"
#include "ApplicationLibrary/tools/NetworkQualityView.h"
#include "ApplicationLibrary/tools/STUNTestView.h"
#include "ApplicationLibrary/tools/ToolsView.h"
#include "ApplicationLibrary/settings/SettingViewModel.h"
#include "Library/storage/ReportManager.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "tests/foundation/LanguageScope.h"
#include "tests/support/ScriptedTunnelControl.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/ToolsTestSupport.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;

namespace {

// Fixed and in UTC, so the reports do not depend on the clock or time zone of the machine.
const QDateTime kToolsDate = QDateTime(QDate(2026, 12, 1), QTime(9, 30), Qt::UTC);

// The badges share one object name, so the search starts at the link that holds the wanted one.
// Both must exist, as neither result is checked for null.
QLabel* badgeOf(QWidget* page, const char* link)
{
    return page->findChild<QWidget*>(QLatin1String(link))->findChild<QLabel*>(QStringLiteral("kelvra.tools.badge"));
}

} // namespace

TEST(ToolsPage, NetworkLinksDebugBadgesAndTheFlagRow)
{
    // Written once for all languages, so nothing in the loop may mark a report as read. Of the
    // three crash reports the last carries the read marker, which leaves two for the badge.
    makeReport(ReportType::crash, QStringLiteral("Extension-1-1"), kToolsDate, { QStringLiteral("engine.log") });
    makeReport(ReportType::crash, QStringLiteral("Extension-2-2"), kToolsDate.addDays(1), { QStringLiteral("engine.log") });
    makeReport(ReportType::crash, QStringLiteral("Application-3-3"), kToolsDate.addDays(2), { QStringLiteral("backtrace.txt") }, true);
    for (const QString& language : LanguageScope::renderLanguages()) {
        LanguageScope scope(language);
        ExtensionEnvironments environments;
        // Both lists are read from disk before the page is built, so the badges do not depend on
        // when a background load ends.
        await(environments.crashReportManager()->reload());
        await(environments.oomReportManager()->reload());
        ScriptedTunnelControl door;
        std::optional<QString> remote;
        auto* page = new ToolsView(environments, door, [&remote] { return remote; });
        // Has to come before anything runs the event loop, since loading may end there and the
        // initial state would be missed.
        EXPECT_EQ(page->settingModel()->isLoading(), true);
        std::unique_ptr<QWidget> stack(showInStack(page, QSize(560, 420)));
        auto* flag = page->findChild<QLabel*>(QStringLiteral("kelvra.tools.flagValue"));
        ASSERT_TRUE(waitUntil([&] { return !page->settingModel()->isLoading(); }));
        settle();
        // Whether the flag is available depends on the machine, so the expected text is taken from
        // the model and the test checks that the label agrees with it.
        const QString expected = page->settingModel()->taiwanFlagAvailable() ? QStringLiteral("true") : QStringLiteral("false");
        if (language == QLatin1String("en")) {
            EXPECT_EQ(flag->text(), expected);
        }
        // Two unread crash reports; no memory report, so no badge.
        EXPECT_EQ(badgeOf(page, "kelvra.tools.crashReport")->text(), QStringLiteral("2"));
        EXPECT_FALSE(badgeOf(page, "kelvra.tools.crashReport")->isHidden());
        EXPECT_TRUE(badgeOf(page, "kelvra.tools.oomReport")->isHidden());
        EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("kelvra.tools.debug"))->isHidden());
        savePicture(stack.get(), QStringLiteral("tools-local-%1").arg(language));

        // The network links open their pages.
        auto* nav = qobject_cast<NavigationStackCompat*>(stack.get());
        ASSERT_NE(nav, nullptr);
        page->findChild<NavigationLink*>(QStringLiteral("kelvra.tools.stunTest"))->click();
        settle();
        // The depth counts pushed pages and not the root, so one opened page gives 1.
        EXPECT_EQ(nav->depth(), 1);
        EXPECT_NE(stack->findChild<STUNTestView*>(), nullptr);
        // Back to the tools page, so the second link starts from the same place as the first.
        nav->pop();
        settle();
        page->findChild<NavigationLink*>(QStringLiteral("kelvra.tools.networkQuality"))->click();
        settle();
        EXPECT_NE(stack->findChild<NetworkQualityView*>(), nullptr);
        nav->pop();
        settle();

        // A controlled remote server hides the debug section.
        remote = QStringLiteral("7");
        stack->hide();
        stack->show();
        settle();
        EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("kelvra.tools.debug"))->isHidden());
        savePicture(stack.get(), QStringLiteral("tools-remote-%1").arg(language));
    }
}
