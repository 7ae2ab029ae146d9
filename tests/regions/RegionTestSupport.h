#pragma once
// Shared set-up of the region tests: the fixture server as the service, a scripted latency
// probe in place of the isolated probe child, a scripted tunnel, the stores a region manager
// works with, servers and VLESS links, and readers of the journal and of the files the
// manager writes. The account paths, journalEntries(), failureOf and as come from the
// account tests' support.

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/account/KelvraApiClient.h"
#include "ApplicationLibrary/account/KelvraDiagnosticsState.h"
#include "ApplicationLibrary/catalog/KelvraAppFilterStore.h"
#include "ApplicationLibrary/catalog/KelvraConnectionQuality.h"
#include "ApplicationLibrary/catalog/KelvraRegionItem.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/regions/KelvraRegionEnvironment.h"
#include "tests/account/AccountTestSupport.h"
#include "standins/FixtureServer.h"
#include "tests/support/ScriptedTunnelControl.h"
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QImage;
class QSize;
class QWidget;

namespace kelvra {
class KelvraRegionManager;
}

namespace kelvra::test {

inline const QString kServersPath = QStringLiteral("/api/v2/servers");
inline const QString kVpnProfilesPath = QStringLiteral("/api/v2/vpn/profiles");

// A VLESS Reality link to `host` whose fragment (the engine profile's tag) is `tag`.
QString vlessLink(const QString& host, const QString& tag = QStringLiteral("Kelvra"));

struct ServerEntry {
    QString id;
    QString country;
    QString countryCode;
    QString link;
};
// A servers answer ({"servers": [...]}) of the service.
QByteArray serverList(const QList<ServerEntry>& servers);

// The three regions the picker's tests list: Germany, France and Japan.
inline const QList<ServerEntry> kPickerServers {
    { QStringLiteral("de-1"), QStringLiteral("Germany"), QStringLiteral("DE"), vlessLink(QStringLiteral("de.example")) },
    { QStringLiteral("fr-1"), QStringLiteral("France"), QStringLiteral("FR"), vlessLink(QStringLiteral("fr.example")) },
    { QStringLiteral("jp-1"), QStringLiteral("Japan"), QStringLiteral("JP"), vlessLink(QStringLiteral("jp.example")) },
};

// Stands in for the isolated probe: answers each profile with its scripted status and
// delay, telling the result callback from a thread of its own as the real probe does. A
// held probe answers only once released (or cancelled); a hanging one never returns.
class FakeProbe {
public:
    struct Outcome {
        QString status = QStringLiteral("authenticated_https");
        std::optional<qint64> milliseconds = 100;
        std::optional<QString> error;
    };
    struct Call {
        QList<KelvraServerProfile> profiles;
        QString batchID;
        QString measurementGeneration;
        KelvraRegionEnvironment::ResultCallback onResult;
        CancellationToken cancellation;
    };

    FakeProbe() = default;
    FakeProbe(const FakeProbe&) = delete;
    FakeProbe& operator=(const FakeProbe&) = delete;
    // A measurement still out (held, hanging, or past the pass's limit) ends with no results.
    ~FakeProbe() { m_state->gone = true; }

    void script(const QString& profileID, Outcome outcome) { m_state->outcomes.insert(profileID, std::move(outcome)); }
    void hold() { m_state->held = true; }
    void release() { m_state->held = false; }
    void hangForever() { m_state->hang = true; }

    const QList<Call>& calls() const { return m_state->calls; }
    // The measurements that have answered.
    int answered() const { return m_state->answered; }
    // The result this probe gives `profileID` in a call.
    KelvraProfileLatency resultFor(const QString& profileID, const Call& call) const;

    KelvraRegionEnvironment::MeasureProfiles measurer();

private:
    // Shared with the measurements, which may outlive the probe (and the case).
    struct State {
        QHash<QString, Outcome> outcomes;
        QList<Call> calls;
        int answered = 0;
        bool held = false;
        bool hang = false;
        bool gone = false;
    };

    static KelvraProfileLatency resultFor(const State& state, const QString& profileID, const Call& call);
    static QCoro::Task<KelvraRegionEnvironment::Results> measure(std::shared_ptr<State> state, QList<KelvraServerProfile> profiles,
        QString batchID, QString generation, KelvraRegionEnvironment::ResultCallback onResult, CancellationToken cancellation);

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// The world of one region manager: the service at its own fixture server (through a client
// of its own), secrets in memory, the build on the system-extension branch (as the
// application's launch does), the fake probe and a scripted tunnel with nothing installed
// (so it is idle). The stores are made on first use, in the order of the layers, so a test
// can store what they should find first; `adjust` changes the manager's environment.
class RegionFixture {
public:
    using Adjust = std::function<void(KelvraRegionEnvironment&)>;

    explicit RegionFixture(Adjust adjust = {});
    ~RegionFixture();

    FixtureServer server;
    FakeProbe probe;
    // Talks to `server` whatever the configured service address says.
    KelvraApiClient client { KelvraApiClient::Settings { .apiBase = server.baseUrl() } };
    ScriptedTunnelControl tunnel;
    KelvraDiagnosticsState diagnostics;

    // Writes its owner id when it is made; the catalog cache is bound to it.
    KelvraAccountStore& account();
    KelvraRoutingStore& routing();
    KelvraAppFilterStore& appFilter();
    // Starts its first load from the event loop once made.
    KelvraRegionManager& manager();
    // Destroys the manager, as the program's exit does.
    void destroyManager() { m_manager.reset(); }
    // What the manager is made with (the stores made now); parts of the manager can be made
    // with it alone.
    KelvraRegionEnvironment environment();

private:
    Adjust m_adjust;
    std::unique_ptr<KelvraAccountStore> m_account;
    std::unique_ptr<KelvraRoutingStore> m_routing;
    std::unique_ptr<KelvraAppFilterStore> m_appFilter;
    std::unique_ptr<KelvraRegionManager> m_manager;
};

// Stores a session with `token` (the service answers its account request) before the
// account store's first use.
void storeSession(FixtureServer& server, const QString& token);

// The fixture's manager after its start-up load has ended (a load line in the journal,
// nothing loading, measuring or preparing).
KelvraRegionManager& settledManager(RegionFixture& fixture);
bool isSettled(const KelvraRegionManager& manager);

// The journal's lines of one category without their time stamps
// ("[profile] profile_ready_true id=de").
QStringList journalEntries(const QString& category);

// The server ids of the regions, in their order.
QStringList regionIds(const QList<KelvraRegionItem>& regions);
// The index of the first entry equal to `entry`, or -1.
qsizetype indexOf(const QString& entry);

QByteArray readFile(const QString& path);
nlohmann::json readJson(const QString& path);
// A file of the shared directory.
QString sharedFile(const QString& name);
// The on-disk suite of the region storage.
nlohmann::json regionDefaultsOnDisk();

template <typename E>
bool is(std::exception_ptr error)
{
    return as<E>(error).has_value();
}

// Shows `widget` off screen (at `size` when given) and draws it with its children over the
// product's background colour.
QImage renderWidget(QWidget& widget, const QSize& size);
QImage renderWidget(QWidget& widget);

} // namespace kelvra::test
