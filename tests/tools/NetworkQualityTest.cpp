// The network-quality test: the engine's measurement against a loopback fixture that serves
// a configuration, small and large downloads and an upload sink; the model's settings,
// metered check, runs and late reports; the page's states, rendered for a person to see.

#include "ApplicationLibrary/foundation/AccentPlainButton.h"
#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/NavigationStackCompat.h"
#include "ApplicationLibrary/tools/OutboundPickerView.h"
#include "ApplicationLibrary/tools/NetworkQualityView.h"
#include "ApplicationLibrary/tools/NetworkQualityViewModel.h"
#include "Library/engine/ZovavuFormat.h"
#include "Library/engine/ZovavuNetworkQualityTest.h"
#include "Library/storage/NetworkQualityPreferences.h"
#include "Library/storage/Profile.h"
#include "Library/storage/ProfileManager.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/ExtensionTunnelControl.h"
#include "Library/tunnel/TestsThroughService.h"
#include "standins/FixtureServer.h"
#include "tests/foundation/LanguageScope.h"
#include "tests/support/CountingSession.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/ToolTestBase.h"
#include "tests/tools/ToolsTestSupport.h"

#include <QSignalSpy>
#include <QAbstractButton>
#include <QComboBox>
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

using Recorder = ToolTestRecorder<ZovavuNetworkQualityTestHandler>;

} // namespace

// Tests the measurement at four levels: the engine alone, the model with a fake service, the page
// on screen, and the model and outbound picker with a real host. The engine reports through a
// handler, here a recorder read under its mutex, while the model turns such reports into a phase,
// results and an alert. A run follows the same path at each level: the settings are made first,
// the run is started, the test waits for a phase or for the end, and then reads the figures.
// Fixtures that hold back the large downloads keep a run in its download phase long enough to
// cancel it, leave the page or stop the tunnel.
TEST(NetworkQualityEngine, MeasuresLoopbackInPhaseOrderAndDiscardsBodies)
{
    QualityFixture fixture;
    for (const bool serial : { false, true }) {
        SCOPED_TRACE(serial ? "serial" : "parallel");
        // Each mode gets a new recorder, so the end of the parallel run cannot be taken for the
        // end of the serial one.
        auto recorder = std::make_shared<Recorder>();
        auto test = ZovavuNewNetworkQualityTest();
        test->start(fixture.configURL(), serial, 30, /*http3*/ true, recorder);
        ASSERT_TRUE(waitUntil([&] { return recorder->ended(); }, std::chrono::seconds(60)));
        // The engine works on a thread of its own, so the recorder's fields are read under its
        // mutex, which is taken once the wait is over.
        QMutexLocker lock(&recorder->mutex);
        // The error is an optional inside an optional: the outer one says that an error was
        // reported, the inner one whether it came with a message.
        ASSERT_FALSE(recorder->error.has_value()) << recorder->error->value_or(QString()).toStdString();
        ASSERT_TRUE(recorder->result.has_value());
        EXPECT_GT(recorder->result->idleLatencyMs, 0);
        EXPECT_GT(recorder->result->downloadCapacity, 0);
        EXPECT_GT(recorder->result->uploadCapacity, 0);
        ASSERT_FALSE(recorder->progress.isEmpty());
        EXPECT_EQ(recorder->progress.first().phase, ZovavuNetworkQualityPhaseIdle);
        qint32 last = ZovavuNetworkQualityPhaseIdle;
        QList<qint32> seen;
        for (const auto& p : recorder->progress) {
            // Equal phases are allowed, because a phase may report many times; a step back is what
            // fails.
            EXPECT_GE(p.phase, last) << "phases go forward";
            last = p.phase;
            if (!seen.contains(p.phase)) {
                seen.append(p.phase);
            }
        }
        // The end of the run arrives as a result and not as progress, so the done phase must not
        // be among the phases seen here.
        EXPECT_EQ(seen, (QList<qint32> { ZovavuNetworkQualityPhaseIdle, ZovavuNetworkQualityPhaseDownload, ZovavuNetworkQualityPhaseUpload }));
        if (serial) {
            // While downloading alone nothing has been uploaded.
            for (const auto& p : recorder->progress) {
                if (p.phase == ZovavuNetworkQualityPhaseDownload) {
                    EXPECT_EQ(p.uploadCapacity, 0);
                }
            }
        }
    }
}

TEST(NetworkQualityEngine, RefusesUnsafeOrMissingConfigurationsWithAMessage)
{
    QualityFixture fixture;
    FixtureServer brokenConfig;
    // The configuration is valid JSON served from loopback, but the download address in it is
    // plain HTTP to a host that is not loopback. The refusal must name that field.
    brokenConfig.on("GET", QStringLiteral("/config"), FixtureResponse::json(200, R"({"urls":{"small_download_url":"http://192.0.2.1/s"}})"));
    brokenConfig.on("GET", QStringLiteral("/missing"), FixtureResponse::text(404, "no"));
    // Plain HTTP to a remote host is refused, and so is another scheme even on loopback. The last
    // two addresses pass that check and are fetched: one fails on the content of its
    // configuration, the other on its 404 answer.
    const struct {
        QString url;
        QString expected;
    } cases[] = {
        { QString(), QStringLiteral("No configuration URL") },
        { QStringLiteral("http://example.invalid/config"), QStringLiteral("must use HTTPS") },
        { QStringLiteral("ftp://127.0.0.1/config"), QStringLiteral("must use HTTPS") },
        { brokenConfig.baseUrl().toString() + QStringLiteral("/config"), QStringLiteral("small_download_url") },
        { brokenConfig.baseUrl().toString() + QStringLiteral("/missing"), QStringLiteral("failed") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        auto recorder = std::make_shared<Recorder>();
        auto test = ZovavuNewNetworkQualityTest();
        test->start(c.url, false, 30, false, recorder);
        ASSERT_TRUE(waitUntil([&] { return recorder->ended(); }, std::chrono::seconds(15)));
        QMutexLocker lock(&recorder->mutex);
        // This asserts that an error was reported at all; the text is compared afterwards with a
        // part of the message, so the rest of the wording may change.
        ASSERT_TRUE(recorder->error.has_value());
        EXPECT_TRUE(recorder->error->value_or(QString()).contains(c.expected)) << recorder->error->value_or(QString()).toStdString();
        EXPECT_FALSE(recorder->result.has_value());
    }
}

TEST(NetworkQualityEngine, CancelStopsAtOnceAndReportsNothingMore)
{
    // The large downloads never answer: only a cancel ends the run before its deadline.
    QualityFixture fixture;
    FixtureResponse hang;
    hang.hang = true;
    // This answer takes the place of the fixture's own for the large download, and it must be set
    // before the run starts.
    fixture.server.on("GET", QStringLiteral("/large"), hang);
    auto recorder = std::make_shared<Recorder>();
    auto test = ZovavuNewNetworkQualityTest();
    test->start(fixture.configURL(), false, 30, false, recorder);
    ASSERT_TRUE(waitUntil([&] {
        // The lock lives for one poll at a time, so the engine can add its reports between two
        // polls.
        QMutexLocker lock(&recorder->mutex);
        return !recorder->progress.isEmpty() && recorder->progress.last().phase == ZovavuNetworkQualityPhaseDownload;
    }, std::chrono::seconds(20)));
    QElapsedTimer clock;
    clock.start();
    test->cancel();
    test.reset(); // waits for the thread
    // The time covers both the cancel and the wait for the thread in reset(). Five seconds is far
    // below the run's limit of 30, so a run that merely timed out could not pass.
    EXPECT_LT(clock.elapsed(), 5000);
    qsizetype reports = 0;
    {
        // The lock is released again at the end of this block, before the wait below. Were it held
        // on, a late report would block on the mutex instead of being counted.
        QMutexLocker lock(&recorder->mutex);
        reports = recorder->progress.size();
    }
    // Events already queued get their turn here, so a report still on its way would raise the
    // count checked next.
    ASSERT_TRUE(waitUntilIdle());
    QMutexLocker lock(&recorder->mutex);
    EXPECT_EQ(recorder->progress.size(), reports);
    // A cancelled run ends in silence, with neither a result nor an error, so a caller must not
    // wait for one of them after cancelling.
    EXPECT_FALSE(recorder->result.has_value());
    EXPECT_FALSE(recorder->error.has_value());
}

TEST(NetworkQualityEngine, FiguresOfSamples)
{
    // No samples give 0 rather than a failure. For the four samples 4, 1, 3 and 2 the middle pair
    // is 2 and 3, and the median is 2, not 2.5.
    EXPECT_EQ(ZovavuNetworkQualityMedian({}), 0);
    EXPECT_EQ(ZovavuNetworkQualityMedian({ 5, 1, 3 }), 3);
    EXPECT_EQ(ZovavuNetworkQualityMedian({ 4, 1, 3, 2 }), 2);
    // Three samples rate low although they are all equal, so a small spread alone is not enough.
    // Eight nearly equal ones rate high, four between 10 and 16 rate medium, and four spread from
    // 1 to 100 rate low.
    EXPECT_EQ(ZovavuNetworkQualityAccuracy({ 10, 10, 10 }), ZovavuNetworkQualityAccuracyLow);
    EXPECT_EQ(ZovavuNetworkQualityAccuracy({ 10, 10, 10, 10, 10, 10, 10, 11 }), ZovavuNetworkQualityAccuracyHigh);
    EXPECT_EQ(ZovavuNetworkQualityAccuracy({ 10, 12, 14, 16 }), ZovavuNetworkQualityAccuracyMedium);
    EXPECT_EQ(ZovavuNetworkQualityAccuracy({ 1, 10, 50, 100 }), ZovavuNetworkQualityAccuracyLow);
}

TEST(NetworkQualityModel, FreshValuesAndStoredSettings)
{
    // The variable is set before the first model is made, because a fresh model must show this
    // address without loading any preferences.
    qputenv("KELVRA_NQ_CONFIG_URL", "https://quality.test/config");
    NetworkQualityViewModel fresh;
    // A phase of -1 means that no run has reported yet. It lies outside the engine's phases, and
    // other tests use it to tell that a run never got going.
    EXPECT_EQ(fresh.phase(), -1);
    EXPECT_EQ(fresh.results(), ZovavuNetworkQualityResult {});
    EXPECT_FALSE(fresh.isRunning());
    EXPECT_EQ(fresh.selectedOutbound(), QString());
    EXPECT_EQ(fresh.configURL(), QStringLiteral("https://quality.test/config"));
    EXPECT_FALSE(fresh.serial());
    EXPECT_FALSE(fresh.http3());
    EXPECT_EQ(fresh.maxRuntime(), MaxRuntimeOption::thirty);
    EXPECT_EQ(maxRuntimeLabel(MaxRuntimeOption::sixty), QStringLiteral("60s"));

    // An empty stored address gives way to the one from the environment, and a stored runtime of
    // 45, which is not one of the choices, is shown as 30. In the second case both stored values
    // are usable and win.
    const struct {
        QString storedURL;
        qint64 storedRuntime;
        QString url;
        MaxRuntimeOption runtime;
    } cases[] = {
        { QString(), 45, QStringLiteral("https://quality.test/config"), MaxRuntimeOption::thirty },
        { QStringLiteral("https://other.test/c"), 60, QStringLiteral("https://other.test/c"), MaxRuntimeOption::sixty },
    };
    for (const auto& c : cases) {
        SharedPreferences::nqConfigURL.set(c.storedURL);
        SharedPreferences::nqMaxRuntime.set(c.storedRuntime);
        SharedPreferences::nqSerial.set(true);
        NetworkQualityViewModel model;
        // The spy is made after the preferences are set, so the writes it counts come from loading
        // and not from the test's own setup.
        QSignalSpy writes(SharedPreferences::notifier(), &SharedPreferencesNotifier::changed);
        await(model.loadPreferences());
        EXPECT_EQ(model.configURL(), c.url);
        EXPECT_EQ(model.maxRuntime(), c.runtime);
        EXPECT_TRUE(model.serial());
        // Loading wrote nothing back, not even after the pause that ends typing in the field.
        EXPECT_FALSE(waitUntil([&] { return !writes.isEmpty(); }, std::chrono::milliseconds(400)));
        EXPECT_EQ(SharedPreferences::nqConfigURL.get(), c.storedURL);
        // The stored 45 stays as it is although the model shows 30: choosing a fallback must not
        // alter the user's setting.
        EXPECT_EQ(SharedPreferences::nqMaxRuntime.get(), c.storedRuntime);
    }
    // The variable belongs to the whole process, so it is removed to keep the address out of later
    // tests.
    qunsetenv("KELVRA_NQ_CONFIG_URL");
}

TEST(NetworkQualityModel, TypingWritesTheURLOnceAfterThePauseAndTogglesEndAsShown)
{
    NetworkQualityViewModel model;
    await(model.loadPreferences());
    QElapsedTimer clock;
    clock.start();
    model.setConfigURL(QStringLiteral("h"));
    ASSERT_TRUE(waitUntilIdle());
    // The time is taken just before the second key, because the pause must count from there. If
    // that key comes at 20 ms, a timer still running from the first key would write at about 300
    // ms, which is 280 ms after the second and fails the check below.
    const qint64 second = clock.elapsed();
    model.setConfigURL(QStringLiteral("ht"));
    // Not written while the keys come...
    EXPECT_EQ(SharedPreferences::nqConfigURL.get(), QString());
    // ...and written once, with the last text, 300 ms after the last one.
    ASSERT_TRUE(waitUntil([] { return SharedPreferences::nqConfigURL.get() == QStringLiteral("ht"); }));
    EXPECT_GE(clock.elapsed() - second, 300);

    // Two opposite changes in a row must end with the later one stored, even if the first write is
    // still under way when the second is made.
    model.setSerial(true);
    model.setSerial(false);
    model.setHttp3(true);
    model.setMaxRuntime(MaxRuntimeOption::sixty);
    // The wait is for the last setting changed. The checks after it therefore also rely on the
    // earlier writes having landed by then.
    ASSERT_TRUE(waitUntil([] { return SharedPreferences::nqMaxRuntime.get() == 60; }));
    EXPECT_FALSE(SharedPreferences::nqSerial.get());
    EXPECT_TRUE(SharedPreferences::nqHttp3.get());
}

namespace {

// Records the starts that reach the fake service. Tags and handlers grow together, so handlers[n]
// belongs to start number n counted from 0, and a start that fails takes a place as well.
struct ServiceCalls {
    QList<QString> tags;
    QList<std::shared_ptr<ZovavuNetworkQualityTestHandler>> handlers;
    std::optional<QString> failWith;
};

// The model keeps a callback that refers to the calls by reference, so they must live as long as
// the model can start a run. The count of closed sessions is shared instead, because the sessions
// hold on to it too.
void useFakeService(NetworkQualityViewModel& model, ServiceCalls& calls, const std::shared_ptr<int>& closed)
{
    model.setConfigURL(QStringLiteral("https://quality.test/config"));
    model.setServiceStart([&calls, closed](QString, QString tag, bool, qint32, bool, std::shared_ptr<ZovavuNetworkQualityTestHandler> handler)
                              -> QCoro::Task<std::shared_ptr<NetworkQualityServiceSession>> {
        // The call is recorded before the possible failure, so a test can tell a start that was
        // refused from one that was never made.
        calls.tags.append(tag);
        calls.handlers.append(handler);
        if (calls.failWith) {
            // Thrown inside the coroutine, the exception reaches the model where it awaits the
            // session, as the failure of a real service would.
            throw std::runtime_error(calls.failWith->toStdString());
        }
        co_return std::make_shared<CountingSession>(closed);
    });
}

} // namespace

TEST(NetworkQualityModel, MeteredNetworkAsksFirstAndContinueRunsOnTheSamePath)
{
    // Declared before the model: the model's end closes the running session, which counts.
    ServiceCalls calls;
    const auto closed = std::make_shared<int>(0);
    NetworkQualityViewModel model;
    useFakeService(model, calls, closed);
    int checks = 0;
    // The check answers that the network is metered and counts its calls, so the test can show
    // below that the question is put once.
    model.setMeteredCheck([&checks]() -> QCoro::Task<bool> {
        ++checks;
        co_return true;
    });
    model.setSelectedOutbound(QStringLiteral("direct"));
    await(model.startTest(true));
    ASSERT_TRUE(model.alert().has_value());
    EXPECT_EQ(model.alert()->title, QStringLiteral("Metered Connection"));
    EXPECT_EQ(model.alert()->message, QStringLiteral("You're on a metered connection. This test will use a significant amount of data."));
    EXPECT_EQ(model.alert()->primaryButton->label, QStringLiteral("Cancel"));
    EXPECT_EQ(model.alert()->secondaryButton->label, QStringLiteral("Continue"));
    EXPECT_FALSE(model.isRunning());
    // The alert holds the run back entirely: not running is not enough, the service must not have
    // been asked for a session either.
    EXPECT_TRUE(calls.tags.isEmpty());
    // "Continue" begins on the service path without asking again.
    model.alert()->secondaryButton->action();
    ASSERT_TRUE(waitUntil([&] { return !calls.tags.isEmpty(); }));
    EXPECT_EQ(calls.tags, QList<QString> { QStringLiteral("direct") });
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(model.isRunning());
}

TEST(NetworkQualityModel, RunsCarryGenerationsAndLateSessionsAreClosed)
{
    NetworkQualityViewModel model;
    ServiceCalls calls;
    const auto closed = std::make_shared<int>(0);
    useFakeService(model, calls, closed);
    model.setMeteredCheck([]() -> QCoro::Task<bool> { co_return false; });

    model.beginTest(true);
    ASSERT_TRUE(waitUntil([&] { return calls.handlers.size() == 1; }));
    // The first run has not ended at this point, so the model has to give up its session before
    // the second run takes over.
    model.beginTest(true); // stops the first run (its session closes)
    ASSERT_TRUE(waitUntil([&] { return calls.handlers.size() == 2; }));
    ASSERT_TRUE(waitUntilIdle());
    // Exactly one session is closed: that of the first run. A count of 2 would mean that the
    // running one had been closed with it.
    EXPECT_EQ(*closed, 1);

    ZovavuNetworkQualityProgress old;
    old.phase = ZovavuNetworkQualityPhaseUpload;
    old.idleLatencyMs = 99;
    // The recorded calls still hold the first run's handler, so a report can arrive from a run
    // that the model has already left. It carries a latency of 99, which must not remain in the
    // results.
    calls.handlers[0]->onProgress(old);
    ZovavuNetworkQualityProgress current;
    current.phase = ZovavuNetworkQualityPhaseDownload;
    current.idleLatencyMs = 12;
    calls.handlers[1]->onProgress(current);
    ASSERT_TRUE(waitUntil([&] { return model.phase() == ZovavuNetworkQualityPhaseDownload; }));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(model.results().idleLatencyMs, 12);

    // A result ends the run with phase Done whatever the last progress said.
    ZovavuNetworkQualityResult result;
    result.idleLatencyMs = 10;
    result.downloadCapacity = 5000000;
    calls.handlers[1]->onResult(result);
    ASSERT_TRUE(waitUntil([&] { return !model.isRunning(); }));
    EXPECT_EQ(model.phase(), ZovavuNetworkQualityPhaseDone);
    EXPECT_EQ(model.results(), result);

    // Cancelled: later reports are dropped and the values stay.
    model.beginTest(true);
    ASSERT_TRUE(waitUntil([&] { return calls.handlers.size() == 3; }));
    calls.handlers[2]->onProgress(current);
    ASSERT_TRUE(waitUntil([&] { return model.phase() == ZovavuNetworkQualityPhaseDownload; }));
    model.cancelTest();
    // The late report differs from the last accepted one in its phase alone, so the check on the
    // phase below would notice if it got through.
    ZovavuNetworkQualityProgress late = current;
    late.phase = ZovavuNetworkQualityPhaseUpload;
    calls.handlers[2]->onProgress(late);
    calls.handlers[2]->onError(QStringLiteral("late"));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(model.phase(), ZovavuNetworkQualityPhaseDownload);
    EXPECT_FALSE(model.alert().has_value());

    // A failed service start ends the run with the action's alert.
    calls.failWith = QStringLiteral("no host");
    // This is the fourth start. Its handler is recorded at index 3 although no session comes of
    // it.
    model.beginTest(true);
    ASSERT_TRUE(waitUntil([&] { return !model.isRunning(); }));
    ASSERT_TRUE(model.alert().has_value());
    EXPECT_TRUE(model.alert()->title.contains(QStringLiteral("network quality test")));
    EXPECT_TRUE(model.alert()->message.contains(QStringLiteral("no host")));

    // An error without a message ends silently; with one it is shown.
    model.setAlert(std::nullopt);
    calls.failWith.reset();
    model.beginTest(true);
    // Five handlers are expected, not four, because the failed start before this one left its
    // handler in the list too.
    ASSERT_TRUE(waitUntil([&] { return calls.handlers.size() == 5; }));
    ASSERT_TRUE(waitUntilIdle());
    // The missing message stands for an end that needs no explanation, so the run must stop
    // without raising an alert.
    calls.handlers[4]->onError(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !model.isRunning(); }));
    EXPECT_FALSE(model.alert().has_value());
}

TEST(NetworkQualityModel, NoConfigurationURLIsAClearError)
{
    // The variable would supply an address and hide the case under test. The metered check then
    // answers no, so the start gets past that question and reaches the missing address.
    qunsetenv("KELVRA_NQ_CONFIG_URL");
    NetworkQualityViewModel model;
    model.setMeteredCheck([]() -> QCoro::Task<bool> { co_return false; });
    await(model.startTest(false));
    EXPECT_FALSE(model.isRunning());
    ASSERT_TRUE(model.alert().has_value());
    EXPECT_TRUE(model.alert()->message.contains(QStringLiteral("No test server is set")));
}

namespace {

QString cellText(QWidget* page, const char* name)
{
    auto* cell = page->findChild<QWidget*>(QStringLiteral("kelvra.networkQuality.%1").arg(QLatin1String(name)));
    if (!cell) {
        return QStringLiteral("<none>");
    }
    QString text = cell->findChild<QLabel*>(QStringLiteral("kelvra.networkQuality.value"))->text();
    auto* accuracy = cell->findChild<QLabel*>(QStringLiteral("kelvra.networkQuality.accuracy"));
    // isHidden() asks whether the label itself was hidden. isVisible() would also be false while
    // the page around it is not on screen.
    if (!accuracy->isHidden()) {
        text += QLatin1Char('|') + accuracy->text();
    }
    return text;
}

// The cell must exist, so the name has to be one that the page uses. As in cellText(), the
// spinner's own hidden state is what counts, not whether the page is on screen.
bool spinning(QWidget* page, const char* name)
{
    auto* cell = page->findChild<QWidget*>(QStringLiteral("kelvra.networkQuality.%1").arg(QLatin1String(name)));
    return !cell->findChild<QWidget*>(QStringLiteral("kelvra.networkQuality.spinner"))->isHidden();
}

} // namespace

TEST(NetworkQualityScreen, RunsAgainstLoopbackAndShowsEveryState)
{
    // Slow large downloads keep the transfer phases on screen long enough to look at.
    QualityFixture fixture(std::chrono::milliseconds(1500));
    for (const QString& language : LanguageScope::renderLanguages()) {
        LanguageScope scope(language);
        SharedPreferences::nqConfigURL.set(fixture.configURL());
        // The serial run further down changes this setting through the model, so it is put back
        // for each language; otherwise the second round would not start in parallel.
        SharedPreferences::nqSerial.set(false);
        auto* page = new NetworkQualityView(nullptr);
        page->model()->setMeteredCheck([]() -> QCoro::Task<bool> { co_return false; });
        std::unique_ptr<QWidget> stack(showInStack(page, QSize(560, 720)));
        // The stored settings arrive through a blocking read off the main thread.
        auto* url = page->findChild<QLineEdit*>(QStringLiteral("kelvra.networkQuality.url"));
        ASSERT_TRUE(waitUntil([&] { return url->text() == fixture.configURL(); }));
        settle();
        auto* results = page->findChild<QWidget*>(QStringLiteral("kelvra.networkQuality.results"));
        EXPECT_TRUE(results->isHidden());
        savePicture(stack.get(), QStringLiteral("network-quality-idle-%1").arg(language));

        auto* action = page->findChild<AccentPlainButton*>(QStringLiteral("kelvra.networkQuality.action"));
        action->click();
        ASSERT_TRUE(waitUntil([&] { return page->model()->isRunning(); }));
        // The wording is compared in English alone, while the states are checked in every
        // language.
        if (language == QLatin1String("en")) {
            EXPECT_EQ(action->label()->findChild<QLabel*>(QStringLiteral("kelvra.testButton.title"))->text(), QStringLiteral("Cancel Test"));
        }
        // The settings are locked while a run is on, so they cannot drift from the values it was
        // started with. They open again after the cancel below.
        EXPECT_FALSE(page->findChild<QAbstractButton*>(QStringLiteral("kelvra.networkQuality.serial"))->isEnabled());
        ASSERT_TRUE(waitUntil([&] { return page->model()->phase() == ZovavuNetworkQualityPhaseDownload; }, std::chrono::seconds(20)));
        EXPECT_FALSE(results->isHidden());
        // Parallel: download and upload rows are active together.
        EXPECT_TRUE(spinning(page, "download"));
        EXPECT_TRUE(spinning(page, "upload"));
        // The idle latency is settled before the transfers begin, so its row has a value and no
        // spinner while the other rows are still being measured.
        EXPECT_FALSE(spinning(page, "idleLatency"));
        EXPECT_TRUE(cellText(page, "idleLatency").endsWith(QStringLiteral(" ms")));
        savePicture(stack.get(), QStringLiteral("network-quality-running-parallel-%1").arg(language));

        ASSERT_TRUE(waitUntil([&] { return !page->model()->isRunning(); }, std::chrono::seconds(60)));
        ASSERT_FALSE(page->model()->alert().has_value()) << page->model()->alert()->message.toStdString();
        EXPECT_EQ(page->model()->phase(), ZovavuNetworkQualityPhaseDone);
        // The cell is compared by its start, because the accuracy may follow the figure after a
        // bar.
        EXPECT_TRUE(cellText(page, "download").startsWith(ZovavuFormatBitrate(page->model()->results().downloadCapacity)));
        if (language == QLatin1String("en")) {
            EXPECT_TRUE(cellText(page, "download").contains(QStringLiteral("|Confidence ")));
        }
        // The idle latency comes without a confidence, unlike the download figure.
        EXPECT_FALSE(cellText(page, "idleLatency").contains(QLatin1Char('|')));
        EXPECT_FALSE(spinning(page, "download"));
        settle();
        savePicture(stack.get(), QStringLiteral("network-quality-done-%1").arg(language));

        // Serial: only the download rows while downloading; then cancel keeps the values.
        page->model()->setSerial(true);
        action->click();
        // There is no wait between the click and this check: the page must switch to running at
        // once, before the engine has reported anything.
        ASSERT_TRUE(page->model()->isRunning());
        EXPECT_TRUE(results->isHidden()) << "hidden until the new run reports";
        ASSERT_TRUE(waitUntil([&] { return page->model()->phase() == ZovavuNetworkQualityPhaseDownload; }, std::chrono::seconds(20)));
        EXPECT_TRUE(spinning(page, "download"));
        EXPECT_TRUE(spinning(page, "downloadRPM"));
        EXPECT_FALSE(spinning(page, "upload"));
        savePicture(stack.get(), QStringLiteral("network-quality-running-serial-%1").arg(language));
        // The text is kept before the cancel, so the comparison shows that cancelling leaves the
        // figures standing instead of clearing them.
        const QString latency = cellText(page, "idleLatency");
        // The same button cancels while a run is on, so this click stops the serial run, and the
        // next one starts a new one.
        action->click();
        EXPECT_FALSE(page->model()->isRunning());
        EXPECT_EQ(cellText(page, "idleLatency"), latency);
        EXPECT_FALSE(spinning(page, "download"));
        EXPECT_TRUE(page->findChild<QAbstractButton*>(QStringLiteral("kelvra.networkQuality.serial"))->isEnabled());

        // Leaving the page cancels a running test.
        action->click();
        ASSERT_TRUE(waitUntil([&] { return page->model()->isRunning(); }));
        // Hiding the stack stands for leaving the page. The run must be over as soon as the call
        // returns, since no wait follows.
        stack->hide();
        EXPECT_FALSE(page->model()->isRunning());
    }
}

TEST(NetworkQualityScreen, MeteredAlertIsShownAndCancelChangesNothing)
{
    for (const QString& language : LanguageScope::renderLanguages()) {
        LanguageScope scope(language);
        auto* page = new NetworkQualityView(nullptr);
        page->model()->setMeteredCheck([]() -> QCoro::Task<bool> { co_return true; });
        std::unique_ptr<QWidget> stack(showInStack(page, QSize(560, 720)));
        settle();
        page->findChild<AccentPlainButton*>(QStringLiteral("kelvra.networkQuality.action"))->click();
        ASSERT_TRUE(waitUntil([&] { return page->model()->alert().has_value(); }));
        QMessageBox* box = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            // The box appears some time after the model's alert is set, so it is searched for
            // again in each poll and kept for the steps below.
            box = stack->findChild<QMessageBox*>();
            return box && box->isVisible();
        }));
        savePicture(box, QStringLiteral("network-quality-metered-%1").arg(language));
        // Rejecting the box takes the way of its Cancel choice: the phase stays -1, so no run was
        // begun behind the alert.
        box->reject();
        settle();
        EXPECT_FALSE(page->model()->isRunning());
        EXPECT_EQ(page->model()->phase(), -1);
    }
}

TEST(OutboundPicker, DelayColoursAndSearch)
{
    // The pairs sit on both sides of each limit: 799 is still success and 800 warning, 1499 is
    // still warning and 1500 caution. 65535 is the largest value that the type can hold.
    const struct {
        quint16 delay;
        QColor color;
    } delays[] = {
        { 1, KelvraColors::success() }, { 799, KelvraColors::success() }, { 800, KelvraColors::warning() },
        { 1499, KelvraColors::warning() }, { 1500, KelvraColors::caution() }, { 65535, KelvraColors::caution() },
    };
    for (const auto& c : delays) {
        EXPECT_EQ(outboundDelayColor(c.delay), c.color) << c.delay;
    }
    EXPECT_TRUE(outboundMatchesSearch(QStringLiteral("proxy-hk"), QString()));
    EXPECT_TRUE(outboundMatchesSearch(QStringLiteral("proxy-hk"), QStringLiteral("PROXY")));
    // The search ignores case but does not trim: the leading space is part of what is looked for,
    // and the tag has none.
    EXPECT_FALSE(outboundMatchesSearch(QStringLiteral("proxy-hk"), QStringLiteral(" proxy")));
    EXPECT_FALSE(outboundMatchesSearch(QStringLiteral("direct"), QStringLiteral("vless")));
}

TEST(OutboundPicker, DefaultFirstChoiceStoredAndNoReportKeepsOnlyDefault)
{
    NetworkQualityViewModel model;
    auto* picker = new OutboundPickerView(&model);
    std::unique_ptr<QWidget> stack(showInStack(new QWidget));
    auto* nav = qobject_cast<NavigationStackCompat*>(stack.get());
    ASSERT_NE(nav, nullptr);
    nav->push(picker);
    settle();
    // No host runs in this test, so no list of outbounds arrives and the picker has just its
    // default row.
    EXPECT_FALSE(picker->reportReceived());
    EXPECT_TRUE(picker->findChildren<AccentPlainButton*>(QStringLiteral("kelvra.outboundPicker.row")).isEmpty());
    auto* defaultRow = picker->findChild<AccentPlainButton*>(QStringLiteral("kelvra.outboundPicker.default"));
    ASSERT_NE(defaultRow, nullptr);
    EXPECT_NE(defaultRow->findChild<QLabel*>(QStringLiteral("kelvra.outboundPicker.checkmark")), nullptr);
    // The selected tag has no row here. The default row must then lose its check mark, as it
    // stands for an empty selection and not for an unknown one.
    model.setSelectedOutbound(QStringLiteral("gone"));
    settle();
    // The row is looked up again, because the picker may have built new rows when the selection
    // changed and the old pointer would then be stale.
    defaultRow = picker->findChild<AccentPlainButton*>(QStringLiteral("kelvra.outboundPicker.default"));
    EXPECT_EQ(defaultRow->findChild<QLabel*>(QStringLiteral("kelvra.outboundPicker.checkmark")), nullptr);
    savePicture(stack.get(), QStringLiteral("outbound-picker-default-only"));
    defaultRow->click();
    // Choosing the default stores an empty tag, which replaces the one that was gone, and closes
    // the picker like any other choice.
    EXPECT_EQ(model.selectedOutbound(), QString());
    EXPECT_EQ(nav->depth(), 0);
}

namespace {

// The default row has an object name of its own, so it is not part of this list; the tags are
// those that the host reported.
QStringList pickerTags(QWidget* picker)
{
    QStringList tags;
    for (auto* row : picker->findChildren<AccentPlainButton*>(QStringLiteral("kelvra.outboundPicker.row"))) {
        if (auto* tag = row->findChild<QLabel*>(QStringLiteral("kelvra.outboundPicker.tag"))) {
            tags.append(tag->text());
        }
    }
    return tags;
}

} // namespace

TEST(NetworkQualityWithTheHost, DefaultAndDirectRunOnTheHostOthersEndInTheAlert)
{
    QualityFixture fixture;
    ToolTestHost host;
    // A fatal failure inside a helper ends that helper alone. The macro stops this test too, so it
    // does not go on without a host.
    ASSERT_NO_FATAL_FAILURE(host.start(QStringLiteral("quality"), kToolTestHostConfiguration));
    ExtensionEnvironments& environments = host.environments;
    await(environments.reload());
    EXPECT_TRUE(testsThroughService(environments));

    // The picker lists the host's outbounds after "Default".
    {
        NetworkQualityViewModel model;
        auto* picker = new OutboundPickerView(&model);
        std::unique_ptr<QWidget> stack(showInStack(new QWidget));
        auto* nav = qobject_cast<NavigationStackCompat*>(stack.get());
        ASSERT_NE(nav, nullptr);
        nav->push(picker);
        // Both conditions are needed: the first report may arrive before its rows are complete,
        // and the comparison below expects two tags.
        ASSERT_TRUE(waitUntil([&] { return picker->reportReceived() && pickerTags(picker).size() == 2; }, std::chrono::seconds(10)));
        EXPECT_EQ(pickerTags(picker), (QStringList { QStringLiteral("direct"), QStringLiteral("proxy") }));
        savePicture(stack.get(), QStringLiteral("outbound-picker-host"));
        picker->searchField()->setText(QStringLiteral("PRO"));
        settle();
        EXPECT_EQ(pickerTags(picker), QStringList { QStringLiteral("proxy") });
        savePicture(stack.get(), QStringLiteral("outbound-picker-host-search"));
        // The search has left "proxy" as the single row, so the first row is that one and not
        // "direct".
        picker->findChildren<AccentPlainButton*>(QStringLiteral("kelvra.outboundPicker.row")).first()->click();
        EXPECT_EQ(model.selectedOutbound(), QStringLiteral("proxy"));
        EXPECT_EQ(nav->depth(), 0);
    }

    // An empty tag and "direct" run to the end on the host. "proxy" is known to it but cannot
    // carry the test, and "nowhere" does not exist, so these two must end in different messages.
    const struct {
        QString tag;
        QString error; // empty: a result from the host
    } cases[] = {
        { QString(), QString() },
        { QStringLiteral("direct"), QString() },
        { QStringLiteral("proxy"), QStringLiteral("cannot carry this test") },
        { QStringLiteral("nowhere"), QStringLiteral("Outbound not found: nowhere") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag.toStdString());
        NetworkQualityViewModel model;
        model.setConfigURL(fixture.configURL());
        model.setSelectedOutbound(c.tag);
        model.beginTest(true);
        ASSERT_TRUE(waitUntil([&] { return !model.isRunning(); }, std::chrono::seconds(60)));
        if (c.error.isEmpty()) {
            EXPECT_FALSE(model.alert().has_value()) << model.alert()->message.toStdString();
            EXPECT_EQ(model.phase(), ZovavuNetworkQualityPhaseDone);
            EXPECT_GT(model.results().idleLatencyMs, 0);
            EXPECT_GT(model.results().downloadCapacity, 0);
            EXPECT_GT(model.results().uploadCapacity, 0);
        } else {
            ASSERT_TRUE(model.alert().has_value());
            EXPECT_TRUE(model.alert()->title.contains(QStringLiteral("network quality test"))) << model.alert()->title.toStdString();
            EXPECT_TRUE(model.alert()->message.contains(c.error)) << model.alert()->message.toStdString();
            // A refused run has reported no progress, so the phase is still that of a fresh model
            // and no half-filled results are shown.
            EXPECT_EQ(model.phase(), -1);
        }
    }

    // Leaving a run inside the host closes its session, and the host stops the transfers.
    {
        FixtureResponse hang;
        hang.hang = true;
        // The hanging answer stays in place for the rest of the test. The last part also needs it,
        // to have a run still going when the tunnel stops.
        fixture.server.on("GET", QStringLiteral("/large"), hang);
        NetworkQualityViewModel model;
        model.setConfigURL(fixture.configURL());
        model.beginTest(true);
        // The large downloads never answer, so the run stays in its download phase.
        ASSERT_TRUE(waitUntil([&] { return model.phase() == ZovavuNetworkQualityPhaseDownload; }, std::chrono::seconds(20)));
        model.cancelTest();
        EXPECT_FALSE(model.isRunning());
        ASSERT_TRUE(waitUntilIdle());
        // The wait before this lets reports already under way arrive; the phase must stay where
        // the cancel left it.
        EXPECT_EQ(model.phase(), ZovavuNetworkQualityPhaseDownload);
    }

    // Stopping the tunnel takes the outbound row away, ends a run through the host and goes
    // back to "Default".
    NetworkQualityViewModel model;
    model.setConfigURL(fixture.configURL());
    // The row works on the environments and the model, and it is declared after both, so it is
    // destroyed before them.
    std::unique_ptr<QWidget> row(toolOutboundRow(&environments, &model, QStringLiteral("kelvra.networkQuality.outbound")));
    row->show();
    auto* section = row->findChild<ToolOutboundSection*>();
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->rowShown());
    // A tag other than the default is chosen, so the return to the default after the stop is a
    // visible change.
    model.setSelectedOutbound(QStringLiteral("direct"));
    model.beginTest(true);
    ASSERT_TRUE(waitUntil([&] { return model.phase() == ZovavuNetworkQualityPhaseDownload; }, std::chrono::seconds(20)));
    await(ExtensionProfile::stopAll());
    // The stop reaches the section with some delay, so the test waits for the row to go. By then
    // the run must have ended and the selection must be empty, as neither is waited for
    // separately.
    ASSERT_TRUE(waitUntil([&] { return !section->rowShown(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(model.isRunning());
    EXPECT_EQ(model.selectedOutbound(), QString());
}
