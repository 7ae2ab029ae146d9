#pragma once
// Shared set-up of the home tests: the service at a fixture server, a scripted latency probe,
// the stores a home works with and either a scripted tunnel door (timing cases) or the real
// one over a real kelvra-system (the main road), with the home's limits shortened.

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/account/KelvraApiClient.h"
#include "ApplicationLibrary/account/KelvraDiagnosticsState.h"
#include "ApplicationLibrary/catalog/KelvraAppFilterStore.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/home/KelvraHomeEnvironment.h"
#include "ApplicationLibrary/localization/KelvraLanguage.h"
#include "ApplicationLibrary/regions/KelvraDataPlaneMonitor.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "tests/regions/RegionTestSupport.h"
#include "tests/screens/ScreensTestSupport.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace kelvra {
class ExtensionEnvironments;
class KelvraHomeView;
class KelvraHomeViewModel;
}

namespace kelvra::test {

// The home's intervals cut to test speed (a start watch of 30 × 20 ms, a refresh every
// 200 ms, a hidden window looked at every 50 ms, a bootstrap timeout of 1.5 s).
KelvraHomeLimits shortLimits();

const QList<ServerEntry>& publicServers();
const QList<ServerEntry>& accountServers();

class HomeFixture {
public:
    enum class Door { scripted, real };

    explicit HomeFixture(Door door = Door::scripted, KelvraHomeLimits limits = shortLimits());
    ~HomeFixture();

    FixtureServer server;
    FakeProbe probe;
    KelvraApiClient client { KelvraApiClient::Settings { .attemptTimeout = std::chrono::seconds(5), .apiBase = server.baseUrl() } };
    KelvraDiagnosticsState diagnostics;
    KelvraHomeLimits limits;

    TunnelControl& tunnel() const { return *m_tunnel; }
    // The scripted door; null on the real road.
    ScriptedTunnelControl* scripted() const { return m_scripted; }
    // The environments of the real door; null with the scripted one.
    ExtensionEnvironments* environments() const { return m_environments.get(); }

    KelvraAccountStore& account();
    KelvraRoutingStore& routing();
    KelvraAppFilterStore& appFilter();
    KelvraRegionManager& manager();
    KelvraDataPlaneMonitor& dataPlane();
    KelvraHomeEnvironment environment();

private:
    std::unique_ptr<ExtensionEnvironments> m_environments;
    std::unique_ptr<TunnelControl> m_tunnelOwner;
    TunnelControl* m_tunnel = nullptr;
    ScriptedTunnelControl* m_scripted = nullptr;
    std::unique_ptr<KelvraAccountStore> m_account;
    std::unique_ptr<KelvraRoutingStore> m_routing;
    std::unique_ptr<KelvraAppFilterStore> m_appFilter;
    std::unique_ptr<KelvraRegionManager> m_manager;
    std::unique_ptr<KelvraDataPlaneMonitor> m_dataPlane;
};

// The journal's entries of these categories, in order, without time stamps.
QStringList entriesOf(const QStringList& categories);
// How many entries equal `entry`.
qsizetype countOf(const QString& entry);

// Marks the VPN disclosure accepted, as a user who accepted it before would have it.
void acceptDisclosure();

// The scripted door's tunnel running with its engine ready, as the tunnel host would report
// it, and the home's tick having seen it.
void connectScripted(ScriptedTunnelControl& door, KelvraHomeViewModel& model);

// Puts the system's language (LC_ALL) in place for as long as it lives.
class SystemLanguage {
public:
    explicit SystemLanguage(const QByteArray& posixName);
    ~SystemLanguage();
    SystemLanguage(const SystemLanguage&) = delete;
    SystemLanguage& operator=(const SystemLanguage&) = delete;

private:
    QByteArray m_previous;
};

// A home view over the scripted door, shown (off screen) at 1280 × 800, over the public
// catalog of the fixture service.
class ScriptedHomeView {
public:
    explicit ScriptedHomeView(bool holdProbe = false, std::function<void(KelvraHomeEnvironment&)> adjust = {});
    ~ScriptedHomeView();

    KelvraHomeViewModel& model();
    ScriptedTunnelControl& door() { return *fixture.scripted(); }
    template <typename T = QWidget>
    T* find(const QString& name) const
    {
        return root()->findChild<T*>(name);
    }
    QWidget* root() const;

    // The regions are in, a profile is ready and the main column shows.
    bool settled();
    void connect();
    // Two failed requests while connected in full-VPN mode, the region measured `quality`.
    void raiseIssue(KelvraConnectionQuality quality);

    HomeFixture fixture;
    std::unique_ptr<KelvraHomeView> view;
};

// Shows the home view in a window of `size` (not on screen) and draws it.
QImage renderHome(KelvraHomeView& view, QSize size = QSize(1280, 800));
// Writes the image as <name>.png into the home's test output folder.
void saveHomePng(const QImage& image, const QString& name);

} // namespace kelvra::test
