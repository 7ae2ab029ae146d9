// The routing screen of the assembled program, opened from the menu drawer: on Custom Rules, a
// wheel turned over the "Rule type" picker while the page scrolls changes nothing and goes on
// to the page; once the user gave the picker the focus, the wheel picks.

#include "tests/scenarios/ScenarioProgram.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

using namespace std::chrono_literals;

// One notch of the wheel, down, over the middle of `widget`; whether `widget` took it.
bool turnWheel(QWidget* widget)
{
    const QPointF centre = QRectF(widget->rect()).center();
    QWheelEvent wheel(centre, widget->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
    return wheel.isAccepted();
}

TEST(RoutingScenario, AWheelOverARulePickerScrollsThePageUntilThePickerHasTheFocus)
{
    ScenarioProgram program;
    ASSERT_TRUE(program.started());
    click(waitForShown(QStringLiteral("kelvra.menu.open"), 60s));
    click(waitForShown(QStringLiteral("kelvra.menu.appFilter")));
    click(waitForShown(QStringLiteral("kelvra.routing.mode.customRules")));
    auto* kind = waitForShown<QComboBox>(QStringLiteral("kelvra.routing.rule.kind"));
    ASSERT_NE(kind, nullptr);
    saveWindowPng(kind, QStringLiteral("routing-custom-rules"));

    const int before = kind->currentIndex();
    EXPECT_FALSE(turnWheel(kind)) << "the wheel goes on to the page";
    EXPECT_EQ(kind->currentIndex(), before) << "scrolling changed the rule type";

    // Its list opens dark, on the dark sheet.
    kind->showPopup();
    QWidget* popup = kind->view()->window();
    ASSERT_TRUE(waitUntil([&] { return popup->isVisible(); }));
    const QImage list = saveWindowPng(popup, QStringLiteral("routing-rule-type-list"));
    EXPECT_LT(list.pixelColor(list.width() / 2, list.height() - 4).lightnessF(), 0.3) << "a light list on the dark sheet";
    kind->hidePopup();

    kind->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return kind->hasFocus(); }));
    EXPECT_TRUE(turnWheel(kind));
    EXPECT_NE(kind->currentIndex(), before) << "a focused picker takes the wheel";
}

} // namespace
} // namespace kelvra::test
