/*
 * Builds the surroundings in which the home tests run: a fixture server, a tunnel that is either
 * scripted or real, and the stores on top of them. The stores are created on first request and
 * then kept, so a test can register server replies or change the tunnel before anything uses them.
 * `environment()` gathers the same objects for the home, and `ScriptedHomeView` puts a rendered
 * view on top of that. The remaining helpers read the journal, draw the view and bring the
 * scripted tunnel into a given state.
 */
#include "tests/home/HomeTestSupport.h"
#include "tests/support/TestSupport.h"

#include "ApplicationLibrary/catalog/KelvraProfileImporter.h"
#include "ApplicationLibrary/home/KelvraHomeView.h"
#include "ApplicationLibrary/home/KelvraHomeViewModel.h"
#include "ApplicationLibrary/screens/KelvraVPNDisclosure.h"
#include "Library/core/Variant.h"
#include "Library/storage/KelvraTunnelStateStore.h"
#include "Library/storage/SecretStore.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionTunnelControl.h"
#include "tests/support/ScriptedTunnelControl.h"

#include <QApplication>

namespace kelvra::test {

using namespace std::chrono_literals;

// Times short enough for a test to wait out. The start watch, for example, gets 30 polls of 20 ms,
// about 600 ms in all, and the reconnect deadline is the same 600 ms.
KelvraHomeLimits shortLimits()
{
    KelvraHomeLimits limits;
    limits.bootstrapTimeout = 1500ms;
    limits.visibleRefreshInterval = 200ms;
    limits.hiddenWindowPoll = 50ms;
    limits.tick = 100ms;
    limits.startWatchPolls = 30;
    limits.startWatchInterval = 20ms;
    limits.reconnect.deadline = 600ms;
    limits.reconnect.pollInterval = 20ms;
    limits.reconnect.restartLimit = 10s;
    return limits;
}

// Built on the first call and kept until the process ends, so the returned reference stays valid.
// Tests also use the list's size, two, as the expected region count.
const QList<ServerEntry>& publicServers()
{
    static const QList<ServerEntry> servers {
        { QStringLiteral("de-1"), QStringLiteral("Germany"), QStringLiteral("de"), vlessLink(QStringLiteral("de1.example.net")) },
        { QStringLiteral("fi-1"), QStringLiteral("Finland"), QStringLiteral("fi"), vlessLink(QStringLiteral("fi1.example.net")) },
    };
    return servers;
}

// Shares no id with the public list and has three entries instead of two, so a test can tell which
// of the lists was loaded.
const QList<ServerEntry>& accountServers()
{
    static const QList<ServerEntry> servers {
        { QStringLiteral("nl-1"), QStringLiteral("Netherlands"), QStringLiteral("nl"), vlessLink(QStringLiteral("nl1.example.net")) },
        { QStringLiteral("jp-1"), QStringLiteral("Japan"), QStringLiteral("jp"), vlessLink(QStringLiteral("jp1.example.net")) },
        { QStringLiteral("se-1"), QStringLiteral("Sweden"), QStringLiteral("se"), vlessLink(QStringLiteral("se1.example.net")) },
    };
    return servers;
}

HomeFixture::HomeFixture(Door door, KelvraHomeLimits homeLimits) : limits(homeLimits)
{
    // The server's address goes into the process environment before any store exists, because the
    // stores are built only when an accessor is first called.
    qputenv("KELVRA_API_BASE", server.baseUrl().toString().toUtf8());
    SecretStore::useInMemoryBackend();
    Variant::useSystemExtension = true;
    if (door == Door::real) {
        qputenv("KELVRA_SYSTEM_BIN", kelvra::test::kelvraSystemProgram().toUtf8());
        // The control is given a reference to the environments, so these are created first and
        // have to outlive it.
        m_environments = std::make_unique<ExtensionEnvironments>();
        m_tunnelOwner = std::make_unique<ExtensionTunnelControl>(*m_environments);
    } else {
        auto scripted = std::make_unique<ScriptedTunnelControl>();
        // The scripted tunnel starts out as not installed; `ScriptedHomeView` switches this on for
        // its own tests.
        scripted->setInstalled(false);
        // The plain pointer is taken before the move, which leaves `scripted` empty. It owns
        // nothing and is valid as long as `m_tunnelOwner` keeps the control.
        m_scripted = scripted.get();
        m_tunnelOwner = std::move(scripted);
    }
    m_tunnel = m_tunnelOwner.get();
}

HomeFixture::~HomeFixture()
{
    // Users go before what they use: the data plane and the manager were both given the routing
    // store, and the manager also the app filter and the account. A new store that depends on
    // others belongs above them here.
    m_dataPlane.reset();
    m_manager.reset();
    m_appFilter.reset();
    m_routing.reset();
    m_account.reset();
}

KelvraAccountStore& HomeFixture::account()
{
    if (!m_account) {
        m_account = std::make_unique<KelvraAccountStore>(
            KelvraAccountStore::Environment { client, tunnel(), [] { return KelvraProfileImporter::removeProfile(); } });
    }
    return *m_account;
}

KelvraRoutingStore& HomeFixture::routing()
{
    if (!m_routing) {
        m_routing = std::make_unique<KelvraRoutingStore>();
    }
    return *m_routing;
}

KelvraAppFilterStore& HomeFixture::appFilter()
{
    if (!m_appFilter) {
        m_appFilter = std::make_unique<KelvraAppFilterStore>(KelvraAppFilterStore::defaultFile());
    }
    return *m_appFilter;
}

KelvraRegionManager& HomeFixture::manager()
{
    // Building the manager also builds the account, routing and app filter stores if they do not
    // exist yet. Profile measurements go through the fixture's probe, which a test can hold back.
    if (!m_manager) {
        m_manager = std::make_unique<KelvraRegionManager>(KelvraRegionEnvironment { .account = account(),
            .routing = routing(),
            .appFilter = appFilter(),
            .client = client,
            .tunnel = tunnel(),
            .diagnostics = diagnostics,
            .measureProfiles = probe.measurer() });
    }
    return *m_manager;
}

KelvraDataPlaneMonitor& HomeFixture::dataPlane()
{
    if (!m_dataPlane) {
        m_dataPlane = std::make_unique<KelvraDataPlaneMonitor>(KelvraDataPlaneMonitor::Environment { client, routing() });
    }
    return *m_dataPlane;
}

KelvraHomeEnvironment HomeFixture::environment()
{
    // Repeated calls hand out the same stores. With the scripted tunnel there are no extension
    // environments, so the command client is null.
    return KelvraHomeEnvironment { .account = account(),
        .regions = manager(),
        .routing = routing(),
        .dataPlane = dataPlane(),
        .tunnel = tunnel(),
        .diagnostics = diagnostics,
        .commandClient = m_environments ? m_environments->commandClient() : nullptr,
        .openApprovalSettings = {},
        .limits = limits };
}

QStringList entriesOf(const QStringList& categories)
{
    QStringList entries;
    for (const QString& entry : journalEntries()) {
        for (const QString& category : categories) {
            // The brackets and the space are part of the match: "app" accepts "[app] Bootstrap
            // timeout" but not an entry whose category merely begins with "app".
            if (entry.startsWith(QLatin1Char('[') + category + QStringLiteral("] "))) {
                entries.append(entry);
            }
        }
    }
    return entries;
}

// Counts entries equal to the whole text, category included, whereas `entriesOf` looks only at the
// category.
qsizetype countOf(const QString& entry) { return journalEntries().count(entry); }

void acceptDisclosure() { KelvraVPNDisclosure::accept(); }

QImage renderHome(KelvraHomeView& view, QSize size)
{
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(size);
    view.show();
    // Lets the events caused by resizing and showing take effect before the picture is taken.
    QApplication::processEvents();
    // Uses the size the view really has, which may differ from the requested one if the view has a
    // minimum or maximum size.
    QImage image(view.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, and the render flags leave out the window background,
    // so unpainted places would otherwise be random.
    image.fill(Qt::black);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

void saveHomePng(const QImage& image, const QString& name)
{
    keepPicture(image, QStringLiteral("home"), name);
}

void connectScripted(ScriptedTunnelControl& door, KelvraHomeViewModel& model)
{
    door.setHasProfileNow(true);
    door.setConnectedDateNow(QDateTime::currentDateTimeUtc());
    door.setStatusNow(TunnelStatus::connected);
    KelvraTunnelStateStore::shared().setApplied(
        KelvraAppliedTunnel { QStringLiteral("de-1"), QStringLiteral("Germany"), QStringLiteral("de"), QStringLiteral("coreReady") });
    // Publishes the applied tunnel to the model at once instead of at its next timer tick, so it
    // has to come after the states above.
    model.onTimerTick(QDateTime::currentDateTime());
}

// The old value is saved in the initialiser, before the body overwrites it. Nested instances
// therefore unwind in order, each restoring what it found.
SystemLanguage::SystemLanguage(const QByteArray& posixName) : m_previous(qgetenv("LC_ALL")) { qputenv("LC_ALL", posixName); }

SystemLanguage::~SystemLanguage() { qputenv("LC_ALL", m_previous); }

ScriptedHomeView::ScriptedHomeView(bool holdProbe, std::function<void(KelvraHomeEnvironment&)> adjust)
{
    fixture.server.on("GET", kServersPath, FixtureResponse::json(200, serverList(publicServers())));
    if (holdProbe) {
        // Held before the view exists, so no measurement can finish ahead of the test.
        fixture.probe.hold();
    }
    fixture.scripted()->setInstalled(true);
    KelvraHomeEnvironment environment = fixture.environment();
    // The caller's last chance to replace parts of the environment before the view is built from
    // it; an empty function is skipped.
    if (adjust) {
        adjust(environment);
    }
    view = std::make_unique<KelvraHomeView>(environment);
    renderHome(*view);
}

ScriptedHomeView::~ScriptedHomeView() = default;

QWidget* ScriptedHomeView::root() const { return view.get(); }

KelvraHomeViewModel& ScriptedHomeView::model() { return view->model(); }

bool ScriptedHomeView::settled()
{
    KelvraRegionManager& manager = fixture.manager();
    // Waits for the profile, the regions and the main column together. After 15 seconds it returns
    // false, so the caller has to check the result.
    return waitUntil([&] { return manager.profileReady() && isSettled(manager) && model().showsMainColumn(); }, std::chrono::seconds(15));
}

void ScriptedHomeView::connect() { connectScripted(door(), model()); }

void ScriptedHomeView::raiseIssue(KelvraConnectionQuality quality)
{
    KelvraDataPlaneMonitor& monitor = fixture.dataPlane();
    // An unavailable connection has no measured value; every other quality is reported with 120.
    // The two failed probes are recorded after this update.
    monitor.update(true, quality, quality == KelvraConnectionQuality::unavailable ? std::nullopt : std::optional<qint64>(120));
    monitor.recordProbe(false);
    monitor.recordProbe(false);
}

} // namespace kelvra::test
