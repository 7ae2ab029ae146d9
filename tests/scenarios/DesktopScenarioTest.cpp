// The real kelvra on a desktop as its users have it (openbox and xfce4-panel, DesktopSession)
// against the demo service: its windows as the window manager and the task list see them,
// and the keyboard alone on the home and in the VPN disclosure.

#include "ApplicationLibrary/foundation/ColorContrast.h"
#include "ApplicationLibrary/foundation/KelvraFocusRing.h"
#include "tests/scenarios/DesktopProgram.h"
#include "tests/scenarios/DesktopSession.h"
#include "tests/support/QStringPrinting.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>

namespace kelvra::test {
namespace {

using namespace std::chrono_literals;

std::string describe(const QRect& rect)
{
    return QStringLiteral("%1x%2 at %3,%4").arg(rect.width()).arg(rect.height()).arg(rect.x()).arg(rect.y()).toStdString();
}

// The program's dialog, once one shows.
std::optional<DesktopWindow> waitForDialog(const DesktopProgram& program)
{
    std::optional<DesktopWindow> dialog;
    waitUntil([&] {
        const QList<DesktopWindow> windows = program.windows();
        const auto found = std::find_if(windows.begin(), windows.end(), [](const DesktopWindow& window) { return window.is(QStringLiteral("DIALOG")); });
        if (found != windows.end()) {
            dialog = *found;
        }
        return dialog.has_value();
    }, 30s);
    return dialog;
}

// A sheet as its window manager must see it: a modal dialog of `owner`, on the screen,
// titled `title`, that cannot be maximised.
void expectSheetOf(const DesktopWindow& sheet, const DesktopWindow& owner, const QString& title, const QRect& workArea)
{
    SCOPED_TRACE(sheet.title.toStdString());
    EXPECT_EQ(sheet.title, title);
    EXPECT_EQ(sheet.transientFor, owner.id);
    EXPECT_TRUE(sheet.is(QStringLiteral("DIALOG"))) << sheet.types.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(sheet.has(QStringLiteral("MODAL"))) << sheet.states.join(QLatin1Char(' ')).toStdString();
    for (const QString& action : { QStringLiteral("MAXIMIZE_HORZ"), QStringLiteral("MAXIMIZE_VERT"), QStringLiteral("RESIZE") }) {
        EXPECT_FALSE(sheet.allows(action)) << action.toStdString() << " in " << sheet.allowedActions.join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_TRUE(workArea.contains(sheet.frame)) << describe(sheet.frame);
}

// The windows of a program started with the engine window: the home's, then the engine's.
struct TwoWindows {
    DesktopWindow home;
    DesktopWindow engine;
};

std::optional<TwoWindows> homeAndEngine(const DesktopProgram& program)
{
    QList<DesktopWindow> windows;
    if (!waitUntil([&] { return (windows = program.windows()).size() == 2; }, 60s)) {
        return std::nullopt;
    }
    // The engine window opens last.
    return TwoWindows { windows.at(0), windows.at(1) };
}

void engineWindowOn(QSize screen)
{
    if (!DesktopSession::available()) {
        GTEST_SKIP() << "no Xvfb, openbox or xfce4-panel";
    }
    DesktopSession desktop({ .screen = screen });
    ASSERT_TRUE(desktop.isReady()) << desktop.failure().toStdString();
    DesktopProgram program(desktop, { QStringLiteral("--engine-window") });
    ASSERT_TRUE(program.isRunning()) << program.output();
    const std::optional<TwoWindows> windows = homeAndEngine(program);
    ASSERT_TRUE(windows) << program.output();
    desktop.keepScreen(QStringLiteral("desktop-engine-window-%1x%2").arg(screen.width()).arg(screen.height()));

    EXPECT_EQ(windows->home.title, QStringLiteral("Kelvra"));
    EXPECT_EQ(windows->engine.title, QStringLiteral("Dashboard \u2014 Kelvra")) << "the task list tells the two windows apart";
    EXPECT_TRUE(windows->engine.is(QStringLiteral("NORMAL")));
    const QRect area = desktop.workArea();
    EXPECT_TRUE(area.contains(windows->engine.frame)) << describe(windows->engine.frame) << " in " << describe(area);
}

TEST(DesktopScenario, TheEngineWindowHasATitleOfItsOwnAndOpensWhollyOnTheScreen)
{
    engineWindowOn(QSize(1600, 1000));
}

// A common laptop screen, where the engine window's first size does not fit as it is.
TEST(DesktopScenario, TheEngineWindowOpensWhollyOnASmallScreen)
{
    engineWindowOn(QSize(1366, 768));
}

TEST(DesktopScenario, SheetsOfBothWindowsAreModalDialogsOfTheirWindow)
{
    if (!DesktopSession::available()) {
        GTEST_SKIP() << "no Xvfb, openbox or xfce4-panel";
    }
    DesktopSession desktop;
    ASSERT_TRUE(desktop.isReady()) << desktop.failure().toStdString();
    DesktopProgram program(desktop, { QStringLiteral("--engine-window") });
    ASSERT_TRUE(program.waitForHome()) << program.output();
    const std::optional<TwoWindows> windows = homeAndEngine(program);
    ASSERT_TRUE(windows) << program.output();
    const QRect area = desktop.workArea();

    // The engine window's "Dashboard Items" at the trailing end of its toolbar.
    ASSERT_TRUE(desktop.activate(windows->engine.id));
    const QRect engine = windows->engine.client;
    desktop.run(QStringLiteral("xdotool"), { QStringLiteral("mousemove"), QString::number(engine.right() - 40), QString::number(engine.top() + 20),
                                             QStringLiteral("click"), QStringLiteral("1") });
    const std::optional<DesktopWindow> items = waitForDialog(program);
    ASSERT_TRUE(items) << "no sheet opened from the engine window's toolbar";
    desktop.keepScreen(QStringLiteral("desktop-engine-sheet"));
    expectSheetOf(*items, windows->engine, QStringLiteral("Dashboard Items"), area);
    ASSERT_TRUE(desktop.pressKeys({ QStringLiteral("Escape") }));
    ASSERT_TRUE(waitUntil([&] { return program.windows().size() == 2; }, 15s)) << "Escape closes the engine's sheet";

    // The home's menu, by the keyboard, and its last row: the language picker.
    ASSERT_TRUE(desktop.activate(windows->home.id));
    ASSERT_TRUE(desktop.pressKeys({ QStringLiteral("Tab"), QStringLiteral("Return"), QStringLiteral("shift+Tab"), QStringLiteral("Return") }));
    const std::optional<DesktopWindow> language = waitForDialog(program);
    ASSERT_TRUE(language) << "no sheet opened from the home's menu";
    desktop.keepScreen(QStringLiteral("desktop-home-sheet"));
    expectSheetOf(*language, windows->home, QStringLiteral("Choose language"), area);
}

// Where the focus ring is in `after` and was not in `before`, within `area`: the box around
// the pixels that turned the ring's colour; empty when too few did for a ring.
QRect newRing(const QImage& before, const QImage& after, const QRect& area)
{
    const QColor ring = KelvraFocusRing::lineColor();
    const auto isRing = [&ring](const QColor& color) {
        return std::abs(color.red() - ring.red()) <= 12 && std::abs(color.green() - ring.green()) <= 12 && std::abs(color.blue() - ring.blue()) <= 12;
    };
    QRect box;
    int count = 0;
    const QRect inside = area.intersected(after.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor now = after.pixelColor(x, y);
            if (isRing(now) && !isRing(before.pixelColor(x, y))) {
                box = box.united(QRect(x, y, 1, 1));
                ++count;
            }
        }
    }
    return count >= 60 ? box : QRect();
}

// The colour just outside `box`: the middle of the pixels of the rows above and below it.
QColor around(const QImage& image, const QRect& box)
{
    QList<QColor> ring;
    for (int x = box.left(); x <= box.right(); ++x) {
        for (const int y : { box.top() - 3, box.bottom() + 3 }) {
            if (image.rect().contains(x, y)) {
                ring.append(image.pixelColor(x, y));
            }
        }
    }
    std::sort(ring.begin(), ring.end(),
        [](const QColor& a, const QColor& b) { return ColorContrast::relativeLuminance(a) < ColorContrast::relativeLuminance(b); });
    return ring.isEmpty() ? QColor() : ring.at(ring.size() / 2);
}

// Where the ring went after a key, and the colour around it there.
struct Ring {
    QRect box;
    QColor around;
};

// Presses `key` `count` times in the focused window and reads where the ring goes each time.
QList<Ring> tabThrough(const DesktopSession& desktop, const QRect& area, int count, const QString& key = QStringLiteral("Tab"))
{
    QList<Ring> rings;
    QImage before = desktop.grab();
    for (int step = 0; step < count; ++step) {
        desktop.pressKeys({ key });
        QRect box;
        QImage after;
        // The window draws the moved ring a moment after the key.
        waitUntil([&] { return !(box = newRing(before, after = desktop.grab(), area)).isEmpty(); }, 5s);
        rings.append({ box, box.isEmpty() ? QColor() : around(after, box) });
        before = after;
    }
    return rings;
}

// Whether `next` follows `previous` in reading order: lower down, or on the same line and
// further along it (to the right, or to the left in a right-to-left language).
bool follows(const QRect& previous, const QRect& next, Qt::LayoutDirection direction)
{
    const bool sameLine = next.top() < previous.bottom() && previous.top() < next.bottom();
    if (!sameLine) {
        return next.top() >= previous.bottom() || next.center().y() > previous.bottom();
    }
    return direction == Qt::LeftToRight ? next.center().x() > previous.center().x() : next.center().x() < previous.center().x();
}

// A value the program stored in its user defaults (the suite's file in this home).
QJsonValue storedDefault(const QString& suite, const QString& key)
{
    QFile file(home() + QStringLiteral("/settings/") + suite + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object().value(key);
}

int disclosureVersion() { return storedDefault(QStringLiteral("standard"), QStringLiteral("kelvra_vpn_disclosure_version")).toInt(); }

// The home and the disclosure by the keyboard alone, in `language` (a locale name).
void keyboardOnTheHome(const QString& language, Qt::LayoutDirection direction)
{
    if (!DesktopSession::available()) {
        GTEST_SKIP() << "no Xvfb, openbox or xfce4-panel";
    }
    DesktopSession desktop;
    ASSERT_TRUE(desktop.isReady()) << desktop.failure().toStdString();
    QProcessEnvironment locale;
    locale.insert(QStringLiteral("LC_ALL"), language);
    locale.insert(QStringLiteral("LANG"), language);
    DesktopProgram program(desktop, {}, locale);
    ASSERT_TRUE(program.waitForHome()) << program.output();
    // The connect button takes the focus once it offers Connect: a region's profile is ready.
    ASSERT_TRUE(waitUntil([] { return storedDefault(QStringLiteral("kelvra_region"), QStringLiteral("kelvra_prepared_profile_id")).isString(); }, 90s))
        << program.output();
    QList<DesktopWindow> windows;
    ASSERT_TRUE(waitUntil([&] { return (windows = program.windows()).size() == 1; }, 30s)) << program.output();
    const DesktopWindow home = windows.first();
    ASSERT_TRUE(desktop.activate(home.id));

    // The menu, the account, the region and the connect button, one after the other in
    // reading order, each with a ring that stands out from what is around it.
    const QList<Ring> rings = tabThrough(desktop, home.client, 4);
    desktop.keepScreen(QStringLiteral("desktop-home-focus-%1").arg(language.left(2)));
    for (qsizetype step = 0; step < rings.size(); ++step) {
        SCOPED_TRACE(step);
        ASSERT_FALSE(rings[step].box.isEmpty()) << "Tab showed no focus";
        EXPECT_GE(ColorContrast::ratio(KelvraFocusRing::lineColor(), rings[step].around), 3.0) << rings[step].around.name().toStdString();
        if (step > 0) {
            EXPECT_TRUE(follows(rings[step - 1].box, rings[step].box, direction))
                << describe(rings[step - 1].box) << " then " << describe(rings[step].box);
        }
    }

    // Return on the connect button asks for the disclosure first.
    ASSERT_TRUE(desktop.pressKeys({ QStringLiteral("Return") }));
    std::optional<DesktopWindow> disclosure = waitForDialog(program);
    ASSERT_TRUE(disclosure) << program.output();
    // Nothing has the focus before Tab; Shift+Tab goes to the last button, Cancel, and
    // Return on it only closes the disclosure.
    const Ring cancel = tabThrough(desktop, disclosure->client, 1, QStringLiteral("shift+Tab")).first();
    ASSERT_FALSE(cancel.box.isEmpty()) << "Shift+Tab showed no focus in the disclosure";
    desktop.keepScreen(QStringLiteral("desktop-disclosure-focus-%1").arg(language.left(2)));
    EXPECT_GT(cancel.box.top(), disclosure->client.center().y()) << "Shift+Tab went elsewhere than to the last button";
    ASSERT_TRUE(desktop.pressKeys({ QStringLiteral("Return") }));
    ASSERT_TRUE(waitUntil([&] { return program.windows().size() == 1; }, 15s)) << "Return on Cancel closes the disclosure";

    // The focus is back on the connect button: Return asks again, since nothing was
    // accepted, and Return with no control focused presses the default, "I understand".
    ASSERT_TRUE(desktop.pressKeys({ QStringLiteral("Return") }));
    disclosure = waitForDialog(program);
    ASSERT_TRUE(disclosure) << "the disclosure did not open again";
    EXPECT_EQ(disclosureVersion(), 0);
    ASSERT_TRUE(desktop.pressKeys({ QStringLiteral("Return") }));
    EXPECT_TRUE(waitUntil([] { return disclosureVersion() == 2; }, 15s)) << "Return did not accept the disclosure";
    EXPECT_TRUE(waitUntil([&] { return program.windows().size() == 1; }, 15s));
}

TEST(DesktopScenario, TabShowsWhereTheFocusIsInReadingOrderAndReturnPressesIt)
{
    keyboardOnTheHome(QStringLiteral("en_US.UTF-8"), Qt::LeftToRight);
}

TEST(DesktopScenario, InARightToLeftLanguageTabGoesFromRightToLeft)
{
    keyboardOnTheHome(QStringLiteral("ar_EG.UTF-8"), Qt::RightToLeft);
}

} // namespace
} // namespace kelvra::test
