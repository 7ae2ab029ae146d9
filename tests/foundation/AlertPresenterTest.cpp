// Alert presenter: a view model's alert becomes one window-modal box in the system's
// language; ending the box clears the alert and runs the chosen action. The boxes are
// rendered in English, Arabic and Japanese to look at.

#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "Library/core/DomainError.h"
#include "tests/foundation/RenderSupport.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

// Fixture with a host window and a model; each test attaches its own presenter, since some checks
// depend on what happens right after attaching. The model is declared after the host and so is
// destroyed before it.
class AlertPresenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // LC_ALL and LC_MESSAGES take precedence over LANG, so both must be gone before LANG can
        // decide the language of the boxes.
        qunsetenv("LC_ALL");
        qunsetenv("LC_MESSAGES");
        qputenv("LANG", "en_US.UTF-8");
        host.resize(520, 360);
        host.show();
    }

    // Raises an alert through presentError, the route a failed operation takes. The action becomes
    // part of the title, so the default gives "Failed to import profile", and the message is the
    // error's own text.
    void fail(const QString& message, const QString& action = QStringLiteral("import profile"))
    {
        model.presentError(DomainError(QStringLiteral("KelvraProfile"), 1, message), action);
    }

    // Looks in the box that is open now, so a result should not be kept across a click that closes
    // it. Answers null when there is no presenter, no box or no button of that name.
    QPushButton* button(const char* name) const
    {
        QMessageBox* box = presenter ? presenter->box() : nullptr;
        return box ? box->findChild<QPushButton*>(QLatin1String(name)) : nullptr;
    }

    QWidget host;
    BaseViewModel model;
    AlertPresenter* presenter = nullptr;
};

TEST_F(AlertPresenterTest, FailureShowsOneBoxAndOkClearsTheAlert)
{
    presenter = AlertPresenter::attach(&host, &model);
    EXPECT_EQ(presenter->box(), nullptr);

    int dismissed = 0;
    // The message looks like markup on purpose: it has to reach the user character for character,
    // tags and ampersand included.
    model.setAlert(AlertState(QStringLiteral("import profile"),
        std::make_exception_ptr(DomainError(QStringLiteral("X"), 1, QStringLiteral("<b>not bold</b> & more"))),
        [&dismissed] { ++dismissed; }));
    // Read without turning the event loop, so the box has to exist by the time setAlert returns.
    QMessageBox* box = presenter->box();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text(), QStringLiteral("Failed to import profile"));
    // QMessageBox keeps its informative text in an internal label with this object name. Finding
    // the label lets the test check the text format actually used for drawing.
    auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);
    EXPECT_EQ(informative->text(), QStringLiteral("<b>not bold</b> & more"));
    ASSERT_NE(button("alert.ok"), nullptr);
    EXPECT_EQ(button("alert.ok")->text(), QStringLiteral("Ok"));

    // A second failure while the box is open replaces its content; still one box.
    fail(QStringLiteral("Second failure."));
    EXPECT_EQ(presenter->box(), box);
    EXPECT_EQ(informative->text(), QStringLiteral("Second failure."));
    // Counting the host's children catches a second box that box() alone would not reveal.
    EXPECT_EQ(host.findChildren<QMessageBox*>().size(), 1);

    button("alert.ok")->click();
    EXPECT_FALSE(model.hasAlert());
    EXPECT_EQ(presenter->box(), nullptr);
    // The replaced alert had no dismiss handler; the first one's never ran.
    EXPECT_EQ(dismissed, 0);
}

TEST_F(AlertPresenterTest, ButtonsRunTheirActionAfterTheAlertIsCleared)
{
    presenter = AlertPresenter::attach(&host, &model);
    QStringList events;
    // The entry records whether the alert was still set when the action ran. If it were cleared
    // too late, the list would hold "delete with alert" and the comparison would fail.
    AlertState::ButtonState remove { QStringLiteral("Delete"), AlertState::ButtonState::Role::destructive,
        [&] { events << (model.hasAlert() ? QStringLiteral("delete with alert") : QStringLiteral("delete")); } };
    AlertState::ButtonState cancel { QStringLiteral("Cancel"), AlertState::ButtonState::Role::cancel,
        [&] { events << QStringLiteral("cancel"); } };
    AlertState confirm(QStringLiteral("Delete profile?"), QStringLiteral("It cannot be undone."), remove, cancel);
    // The dismiss handler runs for either button, after that button's own action, which is why
    // both expected lists end with it.
    confirm.dismiss = [&] { events << QStringLiteral("dismiss"); };

    model.setAlert(confirm);
    ASSERT_NE(button("alert.primary"), nullptr);
    ASSERT_NE(button("alert.secondary"), nullptr);
    button("alert.primary")->click();
    EXPECT_EQ(events, (QStringList { QStringLiteral("delete"), QStringLiteral("dismiss") }));

    events.clear();
    model.setAlert(confirm);
    button("alert.secondary")->click();
    EXPECT_EQ(events, (QStringList { QStringLiteral("cancel"), QStringLiteral("dismiss") }));
}

TEST_F(AlertPresenterTest, AnActionThatFailsAgainKeepsItsNewAlert)
{
    presenter = AlertPresenter::attach(&host, &model);
    // The retry handler raises a new alert from inside the click. The old alert must already be
    // cleared by then, because clearing it after the handler would wipe out the new one.
    AlertState::ButtonState retry { QStringLiteral("Retry"), AlertState::ButtonState::Role::none,
        [this] { fail(QStringLiteral("Still failing.")); } };
    model.setAlert(AlertState(QStringLiteral("Error"), QStringLiteral("First."), retry, std::nullopt));
    button("alert.primary")->click();
    ASSERT_TRUE(model.hasAlert());
    EXPECT_EQ(model.alert()->message, QStringLiteral("Still failing."));
    ASSERT_NE(presenter->box(), nullptr);
    // The click closes the first box, so visibility is checked as well: a box that exists but
    // stays hidden would leave the new failure unseen.
    EXPECT_TRUE(presenter->box()->isVisible());
}

TEST_F(AlertPresenterTest, AlertClearedElsewhereClosesTheBoxWithoutActions)
{
    presenter = AlertPresenter::attach(&host, &model);
    int dismissed = 0;
    model.setAlert(AlertState::fromErrorMessage(QStringLiteral("Gone."), [&dismissed] { ++dismissed; }));
    ASSERT_NE(presenter->box(), nullptr);
    model.setAlert(std::nullopt);
    EXPECT_EQ(presenter->box(), nullptr);
    // A closed box may remain a child of the host for a while, so the test asks that none is
    // visible instead of expecting an empty list.
    const auto boxes = host.findChildren<QMessageBox*>();
    EXPECT_TRUE(std::none_of(boxes.begin(), boxes.end(), [](QMessageBox* box) { return box->isVisible(); }));
    EXPECT_EQ(dismissed, 0);
}

TEST_F(AlertPresenterTest, RenderedInEnglishArabicAndJapanese)
{
    // One round of the loop: locale goes into LANG, name into the trace and the picture's file
    // name, and ok and error are the words the box must show.
    struct Language {
        const char* locale;
        const char* name;
        Qt::LayoutDirection direction;
        QString ok;
        QString error;
    };
    const QList<Language> languages = {
        { "en_US.UTF-8", "en", Qt::LeftToRight, QStringLiteral("Ok"), QStringLiteral("Error") },
        { "ar_EG.UTF-8", "ar", Qt::RightToLeft, QStringLiteral("حسنًا"), QStringLiteral("خطأ") },
        { "ja_JP.UTF-8", "ja", Qt::LeftToRight, QStringLiteral("OK"), QStringLiteral("エラー") },
    };
    for (const Language& language : languages) {
        SCOPED_TRACE(language.name);
        // Set before the alert and its box are made, so that the title and the button are both
        // worded in this round's language.
        qputenv("LANG", language.locale);
        // Changing LANG does not mirror the widgets of a running application, so the direction is
        // set by hand for Arabic.
        QApplication::setLayoutDirection(language.direction);
        BaseViewModel local;
        auto* shown = AlertPresenter::attach(&host, &local);
        local.setAlert(AlertState::fromErrorMessage(
            QStringLiteral("The tunnel host kelvra-system did not accept the connection in time.")));
        QMessageBox* box = shown->box();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), language.error);
        auto* ok = box->findChild<QPushButton*>(QStringLiteral("alert.ok"));
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->text(), language.ok);
        box->adjustSize();
        test::savePng(box->grab().toImage(), QStringLiteral("alert-%1").arg(QLatin1String(language.name)));
        ok->click();
        // The presenter has to go before the local model does at the end of the round, and the
        // next round then attaches a fresh one to the same host.
        delete shown;
    }
    // The direction belongs to the whole application and would carry over into later tests; LANG
    // is set again by SetUp.
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

} // namespace
} // namespace kelvra
