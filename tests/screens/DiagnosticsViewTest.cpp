// The diagnostics screen over a settled region manager: a new journal line after one tick of
// a hand-moved clock, Copy leaving only the report on the clipboard, Clear and the tunnel's
// lines, a region change shown at once, and the pictures.

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"
#include "ApplicationLibrary/foundation/KelvraTextButton.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "ApplicationLibrary/screens/KelvraDiagnosticsView.h"
#include "ApplicationLibrary/screens/KelvraDiagnosticsViewModel.h"
#include "Library/storage/KelvraTunnelStateStore.h"
#include "tests/foundation/RenderSupport.h"
#include "tests/regions/RegionTestSupport.h"
#include "tests/screens/AccountScreensSupport.h"
#include "tests/screens/ScreensTestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>

namespace kelvra {
namespace {

using namespace std::chrono_literals;
using test::child;

// Two entries, so that besides the selected region there is another one to change to.
const QList<test::ServerEntry> servers {
    {QStringLiteral("de-1"), QStringLiteral("Germany"), QStringLiteral("de"), test::vlessLink(QStringLiteral("de1.example.net"))},
    {QStringLiteral("nl-1"), QStringLiteral("Netherlands"), QStringLiteral("nl"), test::vlessLink(QStringLiteral("nl1.example.net"))},
};

// Fixed answers about the machine, so the report does not vary with the computer that runs the
// tests.
KelvraSystemInfo::Machine wiredMachine()
{
    return {
        .interfaces = [] { return QList<NetworkInterfaceState> {{QStringLiteral("enp3s0"), PhysicalInterfaceType::wiredEthernet, true, true, true}}; },
        .systemVendor = [] { return QStringLiteral("LENOVO"); },
        .powerSaver = [] { return false; },
    };
}

// The diagnostics screen over a region manager that has settled with `regions` served, and
// an empty journal.
struct Diagnostics {
    // The server list has to be in place before the manager settles, since that is when the
    // regions are fetched. The journal is cleared last, so lines written during the set-up do not
    // end up in the report.
    explicit Diagnostics(bool serveRegions = false)
    {
        if (serveRegions) {
            fixture.server.on("GET", test::kServersPath, test::FixtureResponse::json(200, test::serverList(servers)));
        }
        manager = &test::settledManager(fixture);
        KelvraDiagnosticsLogger::clear();
    }

    // Replaces the view with a new one over the same manager and journal. Its ticks come from the
    // clock's scheduler, so time passes for the screen only when a test advances the clock.
    void open(KelvraLanguage language = KelvraLanguage::en)
    {
        view = std::make_unique<KelvraDiagnosticsView>(test::stringsFor(language), language, fixture.account(), *manager,
                                                       fixture.diagnostics, std::nullopt, [this] { ++backs; }, nullptr,
                                                       clock.scheduler(), wiredMachine());
        view->resize(test::mainWindowSize);
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->show();
    }

    QString report() const { return child<KelvraTextLabel>(*view, QStringLiteral("kelvra.diagnostics.report"))->text(); }
    // Everything after the first "--- Logs ---" line, or an empty string if the report has no such
    // line.
    QString logSection() const { return report().section(QStringLiteral("--- Logs ---\n"), 1); }
    KelvraTextButton* clearButton() const { return child<KelvraTextButton>(*view, QStringLiteral("kelvra.diagnostics.clear")); }

    // Destroyed in reverse order, so the view goes before the clock and the fixture it works with.
    test::RegionFixture fixture;
    KelvraRegionManager* manager = nullptr;
    test::ManualClock clock;
    std::unique_ptr<KelvraDiagnosticsView> view;
    int backs = 0;
};

// A line of the report's system section (the connection report above has lines of its own).
QString lineOf(const QString& report, const QString& label)
{
    // Returns the first line that starts with the label. The text searched runs on into the
    // journal, but the system lines come earlier and so win.
    for (const QString& line : report.section(QStringLiteral("--- System ---\n"), 1).split(QLatin1Char('\n'))) {
        if (line.startsWith(label)) {
            return line;
        }
    }
    return {};
}

TEST(KelvraDiagnosticsViewTest, ANewJournalLineShowsAfterOneTick)
{
    Diagnostics screen;
    screen.open();
    // An empty journal is shown as a single dash, not as an empty section.
    EXPECT_EQ(screen.logSection(), QString::fromUtf8("—\n"));
    KelvraDiagnosticsLogger::log(QStringLiteral("app"), QStringLiteral("tick_probe value=1"));
    EXPECT_FALSE(screen.report().contains(QStringLiteral("tick_probe")));
    // One millisecond short of the tick, so the next step of 1 ms pins the interval to exactly one
    // second.
    screen.clock.advance(999ms);
    EXPECT_FALSE(screen.report().contains(QStringLiteral("tick_probe")));
    screen.clock.advance(1ms);
    EXPECT_TRUE(screen.logSection().contains(QStringLiteral("[app] tick_probe value=1\n")));

    // Ticks stop while the screen is hidden and start again when it shows.
    screen.view->hide();
    KelvraDiagnosticsLogger::log(QStringLiteral("app"), QStringLiteral("while_hidden"));
    // Time enough for three ticks, had they gone on while the screen was hidden.
    screen.clock.advance(3s);
    EXPECT_FALSE(screen.report().contains(QStringLiteral("while_hidden")));
    screen.view->show();
    screen.clock.advance(1s);
    EXPECT_TRUE(screen.report().contains(QStringLiteral("while_hidden")));
    // A single tick is pending: hiding and showing must not leave a second chain of ticks running
    // beside the first.
    EXPECT_EQ(screen.clock.pendingCount(), 1);
}

TEST(KelvraDiagnosticsViewTest, CopyLeavesOnlyTheReportAsPlainText)
{
    Diagnostics screen;
    KelvraDiagnosticsLogger::log(QStringLiteral("vpn"), QStringLiteral("copied_line"));
    screen.open();
    // The clipboard takes ownership of this object, so it is not deleted here. It offers HTML and
    // an image besides text, to show that Copy replaces all of it instead of only the text.
    auto* before = new QMimeData;
    before->setHtml(QStringLiteral("<b>old</b>"));
    before->setImageData(QImage(4, 4, QImage::Format_ARGB32));
    before->setText(QStringLiteral("old"));
    QGuiApplication::clipboard()->setMimeData(before);

    test::press(*screen.view, QStringLiteral("kelvra.diagnostics.copy"));
    const QMimeData* now = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(now);
    EXPECT_EQ(now->formats(), QStringList {QStringLiteral("text/plain")});
    EXPECT_EQ(now->text(), screen.view->model()->report());
    EXPECT_TRUE(now->text().contains(QStringLiteral("[vpn] copied_line")));
    EXPECT_TRUE(now->text().endsWith(QLatin1Char('\n')));
}

TEST(KelvraDiagnosticsViewTest, ClearEmptiesTheApplicationsJournalAndLeavesTheTunnels)
{
    Diagnostics screen;
    screen.open();
    EXPECT_FALSE(screen.clearButton()->isEnabled());

    // Goes to the tunnel's own store, not through the logger, which is what lets Clear tell the
    // two journals apart.
    KelvraTunnelStateStore::shared().appendJournalLine(QStringLiteral("12:00:00.000 [tunnel] engine_started"));
    KelvraDiagnosticsLogger::log(QStringLiteral("app"), QStringLiteral("to_be_cleared"));
    // The button's state is brought up to date by the tick, just like the report.
    screen.clock.advance(1s);
    ASSERT_TRUE(screen.clearButton()->isEnabled());
    EXPECT_TRUE(screen.report().contains(QStringLiteral("to_be_cleared")));

    test::tap(screen.clearButton());
    // The clock has not moved since the tap, so Clear itself has to refresh the report.
    EXPECT_FALSE(screen.report().contains(QStringLiteral("to_be_cleared")));
    EXPECT_EQ(screen.logSection(), QStringLiteral("12:00:00.000 [tunnel] engine_started\n"));
    // The button stays enabled because the tunnel's line is still in the journal shown.
    EXPECT_TRUE(screen.clearButton()->isEnabled());
    // lines() returns the tunnel's lines along with the application's, so one entry remains after
    // the clearing.
    EXPECT_EQ(KelvraDiagnosticsLogger::lines(), QStringList {QStringLiteral("12:00:00.000 [tunnel] engine_started")});
}

TEST(KelvraDiagnosticsViewTest, ARegionChangeShowsWithoutWaitingForATick)
{
    Diagnostics screen(true);
    ASSERT_TRUE(screen.manager->selectedRegion());
    screen.open();
    const QString before = lineOf(screen.report(), QStringLiteral("Selected region: "));
    EXPECT_EQ(before, QStringLiteral("Selected region: ") + screen.manager->selectedRegion()->countryName);

    // Stays a default item unless the loop finds a region whose server differs from the selected
    // one; if there were several, the last would be taken.
    KelvraRegionItem other;
    for (const KelvraRegionItem& region : screen.manager->regions()) {
        if (region.server.id != screen.manager->selectedRegion()->server.id) {
            other = region;
        }
    }
    test::await(screen.manager->selectRegion(other));
    // The clock was not advanced after the selection, so the new name can only come from the
    // change itself.
    EXPECT_EQ(lineOf(screen.report(), QStringLiteral("Selected region: ")), QStringLiteral("Selected region: ") + other.countryName);
    // The immediate refresh must not add a second tick to the one already waiting.
    EXPECT_EQ(screen.clock.pendingCount(), 1);
}

TEST(KelvraDiagnosticsViewTest, TheScreensTextsFollowTheLanguageAndTheReportStaysEnglish)
{
    Diagnostics screen;
    screen.open(KelvraLanguage::ja);
    const KelvraStrings ja = test::stringsFor(KelvraLanguage::ja);
    EXPECT_EQ(child<KelvraTextButton>(*screen.view, QStringLiteral("kelvra.diagnostics.copy"))->title(), ja.support.copy);
    EXPECT_EQ(screen.clearButton()->title(), ja.support.clear);
    EXPECT_TRUE(screen.report().startsWith(QStringLiteral("Kelvra Diagnostics\n\n")));
    EXPECT_EQ(lineOf(screen.report(), QStringLiteral("Language: ")), QStringLiteral("Language: JA"));
    // No regions were served, so none is selected. The label stays English, but the value is the
    // translated prompt to select a region.
    EXPECT_EQ(lineOf(screen.report(), QStringLiteral("Selected region: ")), QStringLiteral("Selected region: ") + ja.region.selectRegion);
    test::press(*screen.view, QStringLiteral("kelvra.screen.back"));
    EXPECT_EQ(screen.backs, 1);
}

TEST(KelvraDiagnosticsViewTest, Pictures)
{
    Diagnostics screen(true);
    // The window's size, the buttons and the report drawn whole, every text in its colour.
    const auto expectPicture = [&screen](KelvraLanguage language, const QString& name) {
        SCOPED_TRACE(name.toStdString());
        const QImage picture = test::renderScreen(*screen.view, language, name);
        EXPECT_EQ(picture.size(), test::mainWindowSize);
        test::expectShown(picture, *screen.view,
                          {QStringLiteral("kelvra.diagnostics.copy"), QStringLiteral("kelvra.diagnostics.clear"), QStringLiteral("kelvra.diagnostics.report")});
        test::expectTextsDrawn(picture, *screen.view);
    };
    screen.open(KelvraLanguage::en);
    // Taken before the lines below are logged, as the set-up left the journal empty.
    expectPicture(KelvraLanguage::en, QStringLiteral("diagnostics-empty-journal"));
    KelvraDiagnosticsLogger::log(QStringLiteral("auth"), QStringLiteral("Request email code start"));
    KelvraDiagnosticsLogger::log(QStringLiteral("connect"), QStringLiteral("connect_button_pressed status=1"));
    KelvraTunnelStateStore::shared().appendJournalLine(QStringLiteral("12:00:00.000 [tunnel] engine_started"));
    for (const KelvraLanguage language : {KelvraLanguage::en, KelvraLanguage::ar, KelvraLanguage::ja}) {
        // A new view reads the journal when it opens, so the lines logged above show without
        // advancing the clock.
        screen.open(language);
        SCOPED_TRACE(language.rawValue().toStdString());
        expectPicture(language, QStringLiteral("diagnostics"));
        EXPECT_TRUE(screen.report().contains(QStringLiteral("connect_button_pressed status=1")));
    }
}

} // namespace
} // namespace kelvra
