// The STUN client against the loopback STUN server: address, latency and NAT behaviour with
// and without the server's alternate address, a silent server, and untrusted datagrams.

#include "ApplicationLibrary/foundation/AccentPlainButton.h"
#include "ApplicationLibrary/foundation/ColorContrast.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/tools/STUNTestView.h"
#include "ApplicationLibrary/tools/STUNTestViewModel.h"
#include "Library/core/CancellableSleep.h"
#include "Library/engine/ZovavuSTUNMessage.h"
#include "Library/engine/ZovavuSTUNTest.h"
#include "Library/storage/Profile.h"
#include "Library/storage/ProfileManager.h"
#include "Library/storage/STUNPreferences.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/ExtensionTunnelControl.h"
#include "standins/FixtureStunServer.h"
#include "tests/foundation/LanguageScope.h"
#include "tests/support/CountingSession.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/ToolTestBase.h"
#include "tests/tools/ToolsTestSupport.h"

#include <QSignalSpy>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMutex>
#include <QTest>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;

namespace {

using STUNRecorder = ToolTestRecorder<ZovavuSTUNTestHandler>;

// Runs one engine test directly, with no view model or service between, and blocks until a result
// or an error has arrived. The wait is an EXPECT because gtest's ASSERT macros cannot stand in a
// function that returns a value. After a timeout the recorder holds neither, so callers check the
// optionals before reading them.
std::shared_ptr<STUNRecorder> runAgainst(const QString& server, std::chrono::seconds limit = std::chrono::seconds(30))
{
    auto recorder = std::make_shared<STUNRecorder>();
    auto test = ZovavuNewSTUNTest();
    test->start(server, recorder);
    EXPECT_TRUE(waitUntil([&] { return recorder->ended(); }, limit));
    return recorder;
}

} // namespace

// Both rounds must give the same address, behaviour codes and phase order, which shows that stray
// datagrams ahead of the answers neither end the run nor alter its figures.
TEST(STUNEngine, AddressLatencyAndBehaviourFromABehaviourDiscoveryServer)
{
    for (const bool junk : { false, true }) {
        SCOPED_TRACE(junk ? "with junk datagrams first" : "clean answers");
        // The options are, in order, as these tests use them: an alternate address for NAT
        // detection, silence, and junk datagrams first.
        FixtureStunServer server(FixtureStunServer::Options { true, false, junk });
        ASSERT_NE(server.port(), 0);
        auto recorder = runAgainst(server.server());
        QMutexLocker lock(&recorder->mutex);
        // The error is an optional within an optional: the outer one says that onError came, the
        // inner one whether it carried a message, hence value_or on the inner text.
        ASSERT_FALSE(recorder->error.has_value()) << recorder->error->value_or(QString()).toStdString();
        ASSERT_TRUE(recorder->result.has_value());
        EXPECT_TRUE(recorder->result->externalAddr.startsWith(QStringLiteral("127.0.0.1:"))) << recorder->result->externalAddr.toStdString();
        // A loopback round trip can take well under a millisecond, but the figure must still be at
        // least 1, because the view model takes a latency of 0 in a progress report as no new
        // value.
        EXPECT_GE(recorder->result->latencyMs, 1);
        EXPECT_TRUE(recorder->result->natTypeSupported);
        // On loopback the mapped address is the socket's own: no NAT maps it.
        EXPECT_EQ(recorder->result->natMapping, ZovavuNATMappingEndpointIndependent);
        EXPECT_EQ(recorder->result->natFiltering, ZovavuNATFilteringEndpointIndependent);
        // A phase may report more than once, so only changes are kept: binding, binding, mapping,
        // filtering becomes three entries. A return to an earlier phase would add another and fail
        // the comparison.
        QList<qint32> phases;
        for (const auto& p : recorder->progress) {
            if (phases.isEmpty() || phases.last() != p.phase) {
                phases.append(p.phase);
            }
        }
        EXPECT_EQ(phases, (QList<qint32> { ZovavuSTUNPhaseBinding, ZovavuSTUNPhaseNATMapping, ZovavuSTUNPhaseNATFiltering }));
    }
}

// The run must still succeed and give the mapped address, with the NAT part marked unsupported and
// both codes left at 0.
TEST(STUNEngine, WithoutOtherAddressNoNATDetection)
{
    FixtureStunServer server(FixtureStunServer::Options { false, false, false });
    auto recorder = runAgainst(server.server());
    QMutexLocker lock(&recorder->mutex);
    ASSERT_TRUE(recorder->result.has_value());
    EXPECT_FALSE(recorder->result->natTypeSupported);
    EXPECT_EQ(recorder->result->natMapping, 0);
    EXPECT_EQ(recorder->result->natFiltering, 0);
    EXPECT_FALSE(recorder->result->externalAddr.isEmpty());
}

// The first case exercises the resend path. The others have a text that cannot be used as a
// server: nothing at all, port 0, a port above 65535 and an IPv6 bracket left open.
TEST(STUNEngine, SilentServerAndBadServerTextsEndInErrors)
{
    FixtureStunServer silent(FixtureStunServer::Options { true, true, false });
    const struct {
        QString server;
        QString expected;
    } cases[] = {
        { silent.server(), QStringLiteral("did not answer in time") },
        { QString(), QStringLiteral("No STUN server is set") },
        { QStringLiteral("127.0.0.1:0"), QStringLiteral("Invalid STUN server") },
        { QStringLiteral("127.0.0.1:70000"), QStringLiteral("Invalid STUN server") },
        { QStringLiteral("[::1"), QStringLiteral("Invalid STUN server") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server.toStdString());
        auto recorder = runAgainst(c.server);
        QMutexLocker lock(&recorder->mutex);
        ASSERT_TRUE(recorder->error.has_value());
        EXPECT_TRUE(recorder->error->value_or(QString()).contains(c.expected)) << recorder->error->value_or(QString()).toStdString();
    }
    // One first request and three repeats make 4. The other cases do not name this server, so the
    // count belongs to the first case alone.
    EXPECT_EQ(silent.requestsReceived(), 4); // sent again three times, then given up
}

// Cancel must end the run with no error and no result, so a caller that cancels hears nothing more
// through its handler.
TEST(STUNEngine, CancelEndsAtOnceWithoutReports)
{
    FixtureStunServer silent(FixtureStunServer::Options { true, true, false });
    auto recorder = std::make_shared<STUNRecorder>();
    auto test = ZovavuNewSTUNTest();
    test->start(silent.server(), recorder);
    // Waits for a request to reach the server, so the cancel meets an exchange under way and not a
    // run that has yet to begin.
    ASSERT_TRUE(waitUntil([&] { return silent.requestsReceived() >= 1; }));
    test->cancel();
    // The count is taken after cancel, as progress reported before it is legitimate. The lambda
    // frees the mutex on return; keeping it through the idle wait would block a late report
    // instead of letting it be recorded.
    const qsizetype reports = [&] {
        QMutexLocker lock(&recorder->mutex);
        return recorder->progress.size();
    }();
    test.reset();
    ASSERT_TRUE(waitUntilIdle());
    QMutexLocker lock(&recorder->mutex);
    EXPECT_EQ(recorder->progress.size(), reports);
    EXPECT_FALSE(recorder->error.has_value());
    EXPECT_FALSE(recorder->result.has_value());
}

// The bad datagrams are derived from a valid one, which must parse first; otherwise a refusal
// would prove nothing about the byte that was changed.
TEST(STUNEngine, MalformedDatagramsAreRefused)
{
    using namespace ZovavuSTUNMessage;
    const QByteArray id = newTransactionID();
    const Endpoint mapped { QHostAddress(QStringLiteral("198.51.100.7")), 40000 };
    const QByteArray good = response(id, mapped, mapped, Endpoint { QHostAddress(QStringLiteral("::1")), 3479 });
    const auto parsed = parse(good);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->transactionID, id);
    EXPECT_EQ(parsed->mapped->text(), QStringLiteral("198.51.100.7:40000"));
    EXPECT_EQ(parsed->other->text(), QStringLiteral("[::1]:3479"));

    const auto with = [&](int at, char value) {
        QByteArray bytes = good;
        bytes[at] = value;
        return bytes;
    };
    // A STUN header has 20 bytes, so 19 fall one short. Byte 3 is the low half of the length
    // field, which excludes the header: writing the total size there claims 20 bytes too many.
    // Byte 4 opens the magic cookie, and the top two bits of byte 0 are zero in a STUN message but
    // set in 0xc1. In the first attribute, offset 2 is the high byte of its length, so 0x7f claims
    // over 32,000 bytes; offset 5 is the address family, where 1 and 2 are defined and 7 is not.
    const struct {
        const char* name;
        QByteArray datagram;
    } bad[] = {
        { "empty", QByteArray() },
        { "short header", good.left(19) },
        { "truncated attributes", good.left(good.size() - 4) },
        { "length past the end", with(3, char(good.size())) },
        { "wrong cookie", with(4, 0x22) },
        { "not a STUN type", with(0, char(0xc1)) },
        { "oversized attribute", with(headerSize + 2, char(0x7f)) },
        { "address of a bad family", with(headerSize + 5, 7) },
    };
    for (const auto& c : bad) {
        EXPECT_FALSE(parse(c.datagram).has_value()) << c.name;
    }
}

namespace {

// What the fake service start saw and how it behaves. Entry i of tags and handlers belongs to the
// same start, and a test plays the service by calling the stored handlers itself.
struct STUNServiceCalls {
    QList<QString> tags;
    QList<std::shared_ptr<ZovavuSTUNTestHandler>> handlers;
    std::shared_ptr<int> closed = std::make_shared<int>(0);
    bool hold = false; // the start waits until released
    bool released = false;
};

// Replaces the model's service start with a coroutine that returns a counting session. It uses
// calls by reference, so calls has to stay in scope while a start may still run.
void useFakeSTUNService(STUNTestViewModel& model, STUNServiceCalls& calls)
{
    model.setServiceStart([&calls](QString, QString tag, std::shared_ptr<ZovavuSTUNTestHandler> handler)
                              -> QCoro::Task<std::shared_ptr<ZovavuSTUNTestSession>> {
        calls.tags.append(tag);
        calls.handlers.append(handler);
        // Tag and handler are recorded before this wait, so a test can see that a start has begun
        // while there is no session yet. Sleeping in steps of 10 ms hands control back to the
        // event loop, which lets the test cancel in the meantime.
        while (calls.hold && !calls.released) {
            co_await sleepFor(std::chrono::milliseconds(10));
        }
        co_return std::make_shared<CountingSession>(calls.closed);
    });
}

} // namespace

TEST(STUNModel, ReportsFillTheFieldsAsTheRulesSay)
{
    STUNTestViewModel model;
    STUNServiceCalls calls;
    useFakeSTUNService(model, calls);
    model.start(true);
    ASSERT_TRUE(waitUntil([&] { return calls.handlers.size() == 1; }));
    EXPECT_EQ(calls.tags, QList<QString> { QString() });
    auto handler = calls.handlers[0];
    handler->onProgress({ ZovavuSTUNPhaseBinding, QStringLiteral("198.51.100.7:4000"), 23, 0, 0 });
    handler->onProgress({ ZovavuSTUNPhaseNATMapping, QString(), 0, ZovavuNATMappingAddressDependent, 0 });
    // Reports reach the model later than the call, so the phase of the last one sent is awaited
    // before the fields are read.
    ASSERT_TRUE(waitUntil([&] { return model.phase() == ZovavuSTUNPhaseNATMapping; }));
    // An empty address or zero latency keeps the earlier values; the codes always follow.
    EXPECT_EQ(model.externalAddr(), QStringLiteral("198.51.100.7:4000"));
    EXPECT_EQ(model.latencyMs(), 23);
    EXPECT_EQ(model.natMapping(), ZovavuNATMappingAddressDependent);
    handler->onProgress({ ZovavuSTUNPhaseNATFiltering, QString(), 0, 0, 0 });
    ASSERT_TRUE(waitUntil([&] { return model.phase() == ZovavuSTUNPhaseNATFiltering; }));
    EXPECT_EQ(model.natMapping(), 0);
    // A result overwrites everything, also with empty values.
    handler->onResult({ QString(), 0, 0, 0, false });
    ASSERT_TRUE(waitUntil([&] { return !model.isRunning(); }));
    EXPECT_EQ(model.phase(), ZovavuSTUNPhaseDone);
    EXPECT_TRUE(model.externalAddr().isEmpty());
    EXPECT_EQ(model.latencyMs(), 0);
    EXPECT_FALSE(model.natTypeSupported());

    // A new start clears the fields at once.
    model.start(true);
    // Read without waiting: -1, meaning no report yet, must be in place when start returns.
    EXPECT_EQ(model.phase(), -1);
    ASSERT_TRUE(waitUntil([&] { return calls.handlers.size() == 2; }));
    // An error without a message ends silently; with one it is shown as it is.
    calls.handlers[1]->onError(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !model.isRunning(); }));
    EXPECT_FALSE(model.alert().has_value());
    model.start(true);
    ASSERT_TRUE(waitUntil([&] { return calls.handlers.size() == 3; }));
    calls.handlers[2]->onError(QStringLiteral("The STUN server did not answer."));
    ASSERT_TRUE(waitUntil([&] { return model.alert().has_value(); }));
    EXPECT_EQ(model.alert()->message, QStringLiteral("The STUN server did not answer."));
}

// Covers a cancel in the gap between the start request and the session it returns. The model has
// nothing to close at that moment, so it must close the session when it turns up and ignore what
// its handler still receives.
TEST(STUNModel, CancelWhileStartingClosesTheLateSessionAndDropsReports)
{
    STUNTestViewModel model;
    STUNServiceCalls calls;
    calls.hold = true;
    useFakeSTUNService(model, calls);
    model.setSelectedOutbound(QStringLiteral("direct"));
    model.start(true);
    ASSERT_TRUE(waitUntil([&] { return calls.handlers.size() == 1; }));
    model.cancel();
    EXPECT_FALSE(model.isRunning());
    calls.released = true;
    ASSERT_TRUE(waitUntil([&] { return *calls.closed == 1; }));
    calls.handlers[0]->onProgress({ ZovavuSTUNPhaseBinding, QStringLiteral("198.51.100.7:4000"), 5, 0, 0 });
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(model.phase(), -1);
    EXPECT_EQ(calls.tags, QList<QString> { QStringLiteral("direct") });
}

TEST(STUNModel, ServerIsStoredOnceAfterThePauseAndAnEmptyStoredOneKeepsTheDefault)
{
    // Set before the model is made, because a new model already has its default server from here.
    qputenv("KELVRA_STUN_SERVER", "stun.test:3478");
    {
        STUNTestViewModel model;
        EXPECT_EQ(model.server(), QStringLiteral("stun.test:3478"));
        // Nothing is stored at this point, so loading must leave the default in place instead of
        // blanking the field.
        await(model.loadPreferences());
        EXPECT_EQ(model.server(), QStringLiteral("stun.test:3478"));
        QElapsedTimer clock;
        clock.start();
        QSignalSpy writes(SharedPreferences::notifier(), &SharedPreferencesNotifier::changed);
        model.setServer(QStringLiteral("a"));
        ASSERT_TRUE(waitUntilIdle());
        model.setServer(QStringLiteral("ab"));
        ASSERT_TRUE(waitUntilIdle());
        // Taken before the third edit, so the measured span can only be longer than the real pause
        // and timing noise cannot fail the check. With the edit at 40 ms, the stored text may not
        // be seen before 340 ms.
        const qint64 third = clock.elapsed();
        model.setServer(QStringLiteral("abc"));
        ASSERT_TRUE(waitUntil([] { return SharedPreferences::stunServer.get() == QStringLiteral("abc"); }));
        EXPECT_GE(clock.elapsed() - third, 300);
        // Written once, with the last text.
        ASSERT_TRUE(waitUntilIdle());
        EXPECT_EQ(writes.count(), 1);
    }
    STUNTestViewModel reloaded;
    await(reloaded.loadPreferences());
    EXPECT_EQ(reloaded.server(), QStringLiteral("abc"));
    qunsetenv("KELVRA_STUN_SERVER");
}

namespace {

// Text of one results row: natMapping finds the row kelvra.stunTest.natMapping, then the value
// label inside it. Rows share the label's object name, so the search starts from the row, which
// must exist, as findChild gives null otherwise.
QString stunCell(QWidget* page, const char* name)
{
    auto* row = page->findChild<QWidget*>(QStringLiteral("kelvra.stunTest.%1").arg(QLatin1String(name)));
    return row->findChild<QLabel*>(QStringLiteral("kelvra.stunTest.value"))->text();
}

bool stunSpinning(QWidget* page, const char* name)
{
    auto* row = page->findChild<QWidget*>(QStringLiteral("kelvra.stunTest.%1").arg(QLatin1String(name)));
    // isHidden looks at the spinner's own hidden flag, while isVisible would also be false when a
    // parent is not shown.
    return !row->findChild<QWidget*>(QStringLiteral("kelvra.stunTest.spinner"))->isHidden();
}

} // namespace

// Takes one page per language through its life, from idle to the alert. The steps build on each
// other, since page, model and server field are shared within a round.
TEST(STUNScreen, ShowsEveryStateAgainstLoopbackAndScriptedReports)
{
    EXPECT_EQ(natBehaviourColor(1), KelvraColors::success());
    EXPECT_EQ(natBehaviourColor(2), KelvraColors::warning());
    EXPECT_EQ(natBehaviourColor(3), KelvraColors::danger());
    EXPECT_EQ(natBehaviourColor(0), KelvraColors::textPrimary());
    EXPECT_EQ(natBehaviourColor(4), KelvraColors::textPrimary());

    FixtureStunServer server;
    FixtureStunServer plain(FixtureStunServer::Options { false, false, false });
    for (const QString& language : LanguageScope::renderLanguages()) {
        LanguageScope scope(language);
        SharedPreferences::stunServer.set(server.server());
        auto* page = new STUNTestView(nullptr);
        std::unique_ptr<QWidget> stack(showInStack(page, QSize(560, 520)));
        auto* field = page->findChild<QLineEdit*>(QStringLiteral("kelvra.stunTest.server"));
        ASSERT_TRUE(waitUntil([&] { return field->text() == server.server(); }));
        settle();
        auto* results = page->findChild<QWidget*>(QStringLiteral("kelvra.stunTest.results"));
        EXPECT_TRUE(results->isHidden());
        savePicture(stack.get(), QStringLiteral("stun-idle-%1").arg(language));

        // Scripted reports show the running states.
        STUNServiceCalls calls;
        calls.hold = false;
        useFakeSTUNService(*page->model(), calls);
        page->setThroughService([] { return true; });
        auto* action = page->findChild<AccentPlainButton*>(QStringLiteral("kelvra.stunTest.action"));
        action->click();
        ASSERT_TRUE(waitUntil([&] { return calls.handlers.size() == 1; }));
        settle();
        EXPECT_TRUE(results->isHidden()) << "hidden until the first report";
        // A binding report without figures: the rows being measured spin, while the NAT rows,
        // whose turn has not come, show a dash.
        calls.handlers[0]->onProgress({ ZovavuSTUNPhaseBinding, QString(), 0, 0, 0 });
        ASSERT_TRUE(waitUntil([&] { return page->model()->phase() == ZovavuSTUNPhaseBinding; }));
        settle();
        EXPECT_FALSE(results->isHidden());
        EXPECT_TRUE(stunSpinning(page, "externalAddress"));
        EXPECT_TRUE(stunSpinning(page, "latency"));
        EXPECT_FALSE(stunSpinning(page, "natMapping"));
        EXPECT_EQ(stunCell(page, "natMapping"), QStringLiteral("-"));
        calls.handlers[0]->onProgress({ ZovavuSTUNPhaseNATFiltering, QStringLiteral("198.51.100.7:40000"), 31, ZovavuNATMappingAddressAndPortDependent, 0 });
        ASSERT_TRUE(waitUntil([&] { return page->model()->phase() == ZovavuSTUNPhaseNATFiltering; }));
        settle();
        EXPECT_TRUE(stunSpinning(page, "natFiltering"));
        EXPECT_EQ(stunCell(page, "latency"), QStringLiteral("31 ms"));
        auto* mapping = page->findChild<QWidget*>(QStringLiteral("kelvra.stunTest.natMapping"))->findChild<QLabel*>(QStringLiteral("kelvra.stunTest.value"));
        EXPECT_EQ(mapping->text(), QStringLiteral("Address and Port Dependent"));
        // The danger colour, as dark as the page needs to read it.
        EXPECT_EQ(mapping->palette().color(QPalette::WindowText), ColorContrast::readableText(KelvraColors::danger(), mapping->palette()));
        EXPECT_GE(ColorContrast::ratio(mapping->palette().color(QPalette::WindowText), mapping->palette().color(QPalette::Window)), 4.5);
        savePicture(stack.get(), QStringLiteral("stun-running-%1").arg(language));
        // Leaving the page cancels the running test.
        stack->hide();
        // Checked without a wait: hiding must have stopped the run by the time hide returns.
        EXPECT_FALSE(page->model()->isRunning());
        stack->show();
        settle();

        // The real client against the loopback server, in this process.
        page->setThroughService([] { return false; });
        action->click();
        ASSERT_TRUE(waitUntil([&] { return !page->model()->isRunning(); }, std::chrono::seconds(30)));
        ASSERT_FALSE(page->model()->alert().has_value()) << page->model()->alert()->message.toStdString();
        settle();
        EXPECT_TRUE(stunCell(page, "externalAddress").startsWith(QStringLiteral("127.0.0.1:")));
        EXPECT_TRUE(stunCell(page, "latency").endsWith(QStringLiteral(" ms")));
        EXPECT_EQ(stunCell(page, "natFiltering"), QStringLiteral("Endpoint Independent"));
        EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("kelvra.stunTest.natTypeDetection"))->isHidden());
        savePicture(stack.get(), QStringLiteral("stun-done-%1").arg(language));

        // A server without an alternate address: no NAT rows, one row that says so.
        field->setText(plain.server());
        page->model()->setServer(plain.server());
        action->click();
        ASSERT_TRUE(waitUntil([&] { return !page->model()->isRunning(); }, std::chrono::seconds(30)));
        settle();
        EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("kelvra.stunTest.natMapping"))->isHidden());
        EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("kelvra.stunTest.natTypeDetection"))->isHidden());
        savePicture(stack.get(), QStringLiteral("stun-done-no-nat-detection-%1").arg(language));

        // A server that never answers ends in the alert.
        FixtureStunServer silent(FixtureStunServer::Options { true, true, false });
        page->model()->setServer(silent.server());
        action->click();
        QMessageBox* box = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            box = stack->findChild<QMessageBox*>();
            return box && box->isVisible();
        }, std::chrono::seconds(30)));
        EXPECT_TRUE(page->model()->alert()->message.contains(QStringLiteral("did not answer in time")));
        savePicture(box, QStringLiteral("stun-alert-%1").arg(language));
        box->accept();
        settle();
    }
}

namespace {


} // namespace

// No fake is installed here, so start(true) goes through the real host. An empty tag and direct
// must reach the loopback server, whereas proxy must be refused with a message.
TEST(STUNWithTheHost, DefaultRunsOnTheHostAProxyOutboundEndsInTheAlert)
{
    FixtureStunServer server;
    ToolTestHost host;
    // A fatal ASSERT inside start only leaves start itself; this wrapper makes it end the test
    // here as well.
    ASSERT_NO_FATAL_FAILURE(host.start(QStringLiteral("stun"), kToolTestHostConfiguration));

    for (const QString& tag : { QString(), QStringLiteral("direct"), QStringLiteral("proxy") }) {
        SCOPED_TRACE(tag.toStdString());
        STUNTestViewModel model;
        model.setServer(server.server());
        model.setSelectedOutbound(tag);
        model.start(true);
        ASSERT_TRUE(waitUntil([&] { return !model.isRunning(); }, std::chrono::seconds(30)));
        if (tag != QLatin1String("proxy")) {
            EXPECT_FALSE(model.alert().has_value()) << model.alert()->message.toStdString();
            EXPECT_EQ(model.phase(), ZovavuSTUNPhaseDone);
            EXPECT_TRUE(model.externalAddr().startsWith(QStringLiteral("127.0.0.1:")));
            EXPECT_TRUE(model.natTypeSupported());
        } else {
            ASSERT_TRUE(model.alert().has_value());
            EXPECT_TRUE(model.alert()->title.contains(QStringLiteral("STUN test"))) << model.alert()->title.toStdString();
            EXPECT_TRUE(model.alert()->message.contains(QStringLiteral("cannot carry this test")));
        }
    }
    await(ExtensionProfile::stopAll());
}
