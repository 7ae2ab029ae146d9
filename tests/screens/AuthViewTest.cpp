// The sign-in screen against the fixture server: when the buttons can be pressed, what each
// answer to the code request does to the steps, a refused and an accepted code, a keyring
// that cannot keep a session, the error texts, and the pictures.

#include "ApplicationLibrary/account/KelvraApiClient.h"
#include "ApplicationLibrary/account/KelvraApiException.h"
#include "ApplicationLibrary/foundation/KelvraLoadingButton.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/screens/KelvraAuthView.h"
#include "ApplicationLibrary/screens/KelvraAuthViewModel.h"
#include "ApplicationLibrary/screens/KelvraTextField.h"
#include "ApplicationLibrary/screens/KelvraToastText.h"
#include "Library/core/CancelledError.h"
#include "tests/account/AccountTestSupport.h"
#include "tests/screens/AccountScreensSupport.h"
#include "tests/screens/ScreensTestSupport.h"

#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kelvra {
namespace {

using namespace std::chrono_literals;
using test::child;

// The sign-in screen in English over a fixture service; counts the host's callbacks.
struct SignIn {
    // Opens the view at once, which also creates the account store. Answers of the fixture service
    // can still be set afterwards, as long as they are in place before the press that needs them.
    // With an apiBase the client talks to that address instead of the fixture server.
    explicit SignIn(bool keyringRefuses = false, KelvraLanguage language = KelvraLanguage::en,
                    std::optional<QUrl> apiBase = std::nullopt)
        : fixture(keyringRefuses, apiBase)
        , strings(test::stringsFor(language))
    {
        open();
    }

    void open()
    {
        // Takes account() rather than restoredAccount(), so opening does not wait for the store's
        // start-up restore.
        view = std::make_unique<KelvraAuthView>(strings, fixture.account(), [this] { ++backs; },
                                                [this] { ++signIns; }, nullptr, clock.scheduler());
        view->resize(test::mainWindowSize);
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->show();
    }

    KelvraAuthViewModel& model() const { return *view->model(); }
    KelvraTextField* email() const { return child<KelvraTextField>(*view, QStringLiteral("kelvra.auth.email")); }
    KelvraTextField* code() const { return child<KelvraTextField>(*view, QStringLiteral("kelvra.auth.code")); }
    KelvraLoadingButton* request() const { return child<KelvraLoadingButton>(*view, QStringLiteral("kelvra.auth.requestCode")); }
    KelvraLoadingButton* confirm() const { return child<KelvraLoadingButton>(*view, QStringLiteral("kelvra.auth.confirm")); }
    KelvraTextLabel* error() const { return child<KelvraTextLabel>(*view, QStringLiteral("kelvra.auth.error")); }
    // Both the field and its button must be visible. The two exist from the start and are only
    // hidden before the step opens; child() would fail the test if either were missing.
    bool codeStepShown() const { return test::visibleIn(code(), *view) && test::visibleIn(confirm(), *view); }
    std::optional<QString> errorShown() const
    {
        // A hidden line gives no value, so a test can tell the absence of an error from a visible
        // line with empty text.
        return test::visibleIn(error(), *view) ? std::optional(error()->text()) : std::nullopt;
    }

    // Works through key events, so the field reports edits as it does for a user. The old text is
    // selected and removed first: typing 424242 over 111111 leaves 424242, not both codes in a
    // row.
    void type(QLineEdit* field, const QString& text)
    {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

    void requestCode()
    {
        test::press(*view, QStringLiteral("kelvra.auth.requestCode"));
        // Waits for the request to end, whatever its outcome. If the press started nothing, the
        // flag is already false and this returns at once, so tests have to check the result
        // themselves.
        EXPECT_TRUE(test::waitUntil([this] { return !model().sendingCode(); }, 10s));
    }

    void confirmCode()
    {
        test::press(*view, QStringLiteral("kelvra.auth.confirm"));
        EXPECT_TRUE(test::waitUntil([this] { return !model().verifyingCode(); }, 10s));
    }

    test::AccountFixture fixture;
    KelvraStrings strings;
    test::ManualClock clock;
    // Last of the objects that depend on each other: it is destroyed before the clock, the strings
    // and the fixture, which it was built from.
    std::unique_ptr<KelvraAuthView> view;
    int backs = 0;
    int signIns = 0;
};

// A loopback port nothing listens on.
QUrl closedPort()
{
    QTcpServer probe;
    // No port is given, so the system picks a free one. It has to be read before close(), because
    // a server that is not listening reports port 0. Once closed, a connection to that port is
    // refused at once instead of running into the client's time-out.
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

TEST(KelvraAuthViewTest, TheButtonsFollowTheFieldsWithoutCheckingTheirFormat)
{
    SignIn screen;
    // Starts with an empty field, so the request button is off. The steps below show that it
    // depends only on whether the field holds any characters.
    EXPECT_FALSE(screen.request()->isEnabled());
    EXPECT_FALSE(screen.codeStepShown());
    EXPECT_EQ(screen.request()->title(), QStringLiteral("Get code"));

    // Blanks are an address to this screen; the service trims them.
    screen.type(screen.email(), QStringLiteral("   "));
    EXPECT_TRUE(screen.request()->isEnabled());
    screen.type(screen.email(), QStringLiteral("not an address"));
    EXPECT_TRUE(screen.request()->isEnabled());
    screen.email()->selectAll();
    QTest::keyClick(screen.email(), Qt::Key_Backspace);
    EXPECT_FALSE(screen.request()->isEnabled());

    // The code step's button needs any code at all.
    screen.fixture.server.on("POST", test::kRequestCodePath, test::FixtureResponse::json(200, "{}"));
    screen.type(screen.email(), QStringLiteral("ann@example.com"));
    screen.requestCode();
    ASSERT_TRUE(screen.codeStepShown());
    // An accepted request opens the step with an empty code field. One character is then enough
    // for the button, so length and digits are left to the service to judge.
    EXPECT_FALSE(screen.confirm()->isEnabled());
    screen.type(screen.code(), QStringLiteral("x"));
    EXPECT_TRUE(screen.confirm()->isEnabled());
}

TEST(KelvraAuthViewTest, EachAnswerToTheCodeRequestLeadsToItsStep)
{
    struct Case {
        const char* name;
        std::optional<test::FixtureResponse> answer; // none: the service cannot be reached
        bool codeStep;
        std::optional<QString> error;
        std::optional<QString> toast;
    };
    // Only the 400 answer holds the screen at the address. After 200, 429 and a failed connection
    // the code step opens, so a code that was sent earlier can still be entered. The last row's
    // empty error is not an expectation: that case is checked by its wording, since the text comes
    // from the platform.
    const Case cases[] = {
        {"accepted", test::FixtureResponse::json(200, "{}"), true, std::nullopt, QStringLiteral("Verification code sent")},
        {"too many requests", test::FixtureResponse::json(429, R"({"message":"Wait a minute before asking again"})"), true,
         QStringLiteral("Wait a minute before asking again"), std::nullopt},
        {"bad address", test::FixtureResponse::json(400, R"({"message":"Email is invalid"})"), false,
         QStringLiteral("Email is invalid"), std::nullopt},
        {"unreachable", std::nullopt, true, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new screen for each row, so no step, error or toast is carried over. A row without an
        // answer gets the closed port as its service address; the others use the fixture server.
        SignIn screen(false, KelvraLanguage::en, c.answer ? std::nullopt : std::optional(closedPort()));
        if (c.answer) {
            screen.fixture.server.on("POST", test::kRequestCodePath, *c.answer);
        }
        screen.type(screen.email(), QStringLiteral("ann@example.com"));
        screen.requestCode();

        EXPECT_EQ(screen.codeStepShown(), c.codeStep);
        // The button's title follows the step, not the success of the request: after a 429 it
        // already offers a new code.
        EXPECT_EQ(screen.request()->title(), c.codeStep ? QStringLiteral("Request a new code") : QStringLiteral("Get code"));
        EXPECT_EQ(screen.model().toast()->value(), c.toast);
        if (c.answer) {
            EXPECT_EQ(screen.errorShown(), c.error);
        } else {
            // The platform's own words for a refused connection.
            ASSERT_TRUE(screen.errorShown());
            EXPECT_TRUE(screen.errorShown()->contains(QStringLiteral("connect"), Qt::CaseInsensitive)) << screen.errorShown()->toStdString();
        }
        // The address must survive each outcome and stay editable, so the user can correct it or
        // ask again without retyping.
        EXPECT_EQ(screen.email()->text(), QStringLiteral("ann@example.com"));
        EXPECT_TRUE(screen.email()->isEnabled());
    }
}

TEST(KelvraAuthViewTest, ASecondCodeKeepsTheCodeStepAndTellsAgain)
{
    SignIn screen;
    screen.fixture.server.on("POST", test::kRequestCodePath, test::FixtureResponse::json(200, "{}"));
    screen.type(screen.email(), QStringLiteral("ann@example.com"));
    screen.requestCode();
    // Removes the first toast before the second request. Otherwise the old text, equal to the new
    // one, would satisfy the later check even if no second toast appeared.
    screen.clock.advance(2s);
    EXPECT_EQ(screen.model().toast()->value(), std::nullopt);
    screen.requestCode();
    EXPECT_TRUE(screen.codeStepShown());
    EXPECT_EQ(screen.model().toast()->value(), QStringLiteral("Verification code sent"));
    EXPECT_EQ(screen.fixture.server.count(test::kRequestCodePath), 2);
}

TEST(KelvraAuthViewTest, AWrongCodeStaysInItsFieldAndTheRightOneSignsIn)
{
    SignIn screen;
    auto& server = screen.fixture.server;
    server.on("POST", test::kRequestCodePath, test::FixtureResponse::json(200, "{}"));
    // The list is answered in turn: the first attempt gets the 400 and the second the 200 with a
    // session token.
    server.on("POST", test::kVerifyCodePath,
              QList<test::FixtureResponse> {
                  test::FixtureResponse::json(400, R"({"message":"The code is not valid"})"),
                  test::FixtureResponse::json(200, R"({"session_token":"tok-ann","user":{"email":"ann@example.com"}})"),
              });
    // The address that the store asks for the account's details once a session exists, so that
    // request has an answer too.
    server.on("GET", test::kAccountPath, test::FixtureResponse::json(200, R"({"email":"ann@example.com","devices":[]})"));
    screen.type(screen.email(), QStringLiteral("ann@example.com"));
    screen.requestCode();

    screen.type(screen.code(), QStringLiteral("111111"));
    screen.confirmCode();
    EXPECT_EQ(screen.errorShown(), QStringLiteral("The code is not valid"));
    // The refused code stays in the field for correction, and neither the callback nor a session
    // may result from the attempt.
    EXPECT_EQ(screen.code()->text(), QStringLiteral("111111"));
    EXPECT_EQ(screen.signIns, 0);
    EXPECT_FALSE(screen.fixture.account().session());

    screen.type(screen.code(), QStringLiteral("424242"));
    screen.confirmCode();
    // The message of the first attempt has to disappear on success, not stay beside the
    // confirmation.
    EXPECT_EQ(screen.errorShown(), std::nullopt);
    EXPECT_EQ(screen.model().toast()->value(), QStringLiteral("Signed in successfully"));
    EXPECT_EQ(screen.signIns, 1);
    // Stops the test when there is no session, because the next line reads through the optional.
    ASSERT_TRUE(screen.fixture.account().session());
    EXPECT_EQ(screen.fixture.account().session()->email, QStringLiteral("ann@example.com"));
    // Success is reported through the sign-in callback alone. Leaving the screen is up to the
    // host, so back is not called as well.
    EXPECT_EQ(screen.backs, 0);
}

TEST(KelvraAuthViewTest, WithoutAUsableKeyringTheStoresMessageShowsAndNoCodeIsAsked)
{
    // The keyring refuses from the start, and no answer is set on the server because none may be
    // needed.
    SignIn screen(true);
    screen.type(screen.email(), QStringLiteral("ann@example.com"));
    screen.requestCode();
    EXPECT_EQ(screen.errorShown(), QStringLiteral("Unable to securely save the account session"));
    // The refusal has to come before any network call; otherwise the service would send a code for
    // a session that could not be kept.
    EXPECT_EQ(screen.fixture.server.count(test::kRequestCodePath), 0);
}

TEST(KelvraAuthViewTest, TheErrorLineSaysTheServicesMessageElseTheErrorElseConnectionError)
{
    const KelvraStrings strings = test::stringsFor(KelvraLanguage::en);
    // Takes the error by its own type, because make_exception_ptr stores the static type of its
    // argument. A parameter of a common base class would cut off the service's message.
    auto failure = [](auto error) { return std::make_exception_ptr(error); };
    // The first three rows carry usable text from three different types. The others have none: an
    // empty or blank message counts as missing, a service error without a message does not fall
    // back to its status, and a thrown 42 is no exception object at all. These end in the general
    // text.
    const std::pair<std::exception_ptr, QString> cases[] = {
        {failure(KelvraApiException(429, QStringLiteral("Slow down"))), QStringLiteral("Slow down")},
        {failure(Error(QStringLiteral("The network connection was lost."))), QStringLiteral("The network connection was lost.")},
        {failure(std::runtime_error("disk full")), QStringLiteral("disk full")},
        {failure(Error(QString())), QStringLiteral("Connection error")},
        {failure(Error(QStringLiteral("  "))), QStringLiteral("Connection error")},
        {failure(KelvraApiException(500, QString())), QStringLiteral("Connection error")},
        {failure(42), QStringLiteral("Connection error")},
    };
    for (const auto& [error, text] : cases) {
        SCOPED_TRACE(text.toStdString());
        // Called on the class without a screen, so the choice of text is tested apart from
        // requests and widgets.
        EXPECT_EQ(KelvraAuthViewModel::errorText(error, strings), text);
    }
}

TEST(KelvraAuthViewTest, BackOnlyCallsBack)
{
    SignIn screen;
    test::press(*screen.view, QStringLiteral("kelvra.screen.back"));
    EXPECT_EQ(screen.backs, 1);
    EXPECT_EQ(screen.signIns, 0);
}

TEST(KelvraAuthViewTest, Pictures)
{
    for (const KelvraLanguage language : {KelvraLanguage::en, KelvraLanguage::ar, KelvraLanguage::ja}) {
        SCOPED_TRACE(language.rawValue().toStdString());
        // A fresh screen for each language, since the pictures start from the address step and an
        // opened code step would not close again by itself.
        SignIn screen(false, language);
        test::renderScreen(*screen.view, language, QStringLiteral("auth-email"));

        test::FixtureResponse later = test::FixtureResponse::json(429, R"({"message":"Wait a minute before asking again"})");
        later.delay = 500ms;
        screen.fixture.server.on("POST", test::kRequestCodePath, later);
        screen.type(screen.email(), QStringLiteral("ann@example.com"));
        // Presses directly instead of calling requestCode(), which would wait for the answer and
        // miss the sending state. The answer's delay of half a second keeps that state up while
        // the picture is drawn.
        test::press(*screen.view, QStringLiteral("kelvra.auth.requestCode"));
        ASSERT_TRUE(screen.model().sendingCode());
        test::renderScreen(*screen.view, language, QStringLiteral("auth-sending"));
        ASSERT_TRUE(test::waitUntil([&] { return !screen.model().sendingCode(); }, 10s));

        // Too many requests: the code step opens with the service's message.
        screen.type(screen.code(), QStringLiteral("424242"));
        test::renderScreen(*screen.view, language, QStringLiteral("auth-code-error"));
        // The second request is accepted, so the last picture shows the code step with the toast
        // in place of the error.
        screen.fixture.server.on("POST", test::kRequestCodePath, test::FixtureResponse::json(200, "{}"));
        screen.requestCode();
        ASSERT_TRUE(test::waitUntil([&] { return !screen.model().sendingCode(); }, 10s));
        // Lets running animations end, so the picture shows the settled screen. The toast is still
        // there because the manual clock has not moved.
        ASSERT_TRUE(test::waitForAnimations(*screen.view));
        test::renderScreen(*screen.view, language, QStringLiteral("auth-code-sent"));
    }
}

} // namespace
} // namespace kelvra
