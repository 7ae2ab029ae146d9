/*
 * Builds what a region manager needs to run under test, and reads back what it did. RegionFixture
 * passes its stores, client, tunnel and probe to the manager through environment(), and the
 * manager's measurements then run in FakeProbe::measure, which reads a state block shared with the
 * probe object, so releasing the probe reaches a measurement that is already waiting. Stores and
 * manager are made on first use and kept, so server answers and sessions have to be set up before
 * that. The free functions build service answers, wait for the manager to settle, read the journal
 * and files, and draw widgets.
 */
#include "tests/regions/RegionTestSupport.h"

#include "ApplicationLibrary/account/KelvraAuthStorage.h"
#include "ApplicationLibrary/catalog/KelvraProfileImporter.h"
#include "ApplicationLibrary/probing/ChildState.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "ApplicationLibrary/regions/KelvraRegionStorage.h"
#include "Library/core/CancellableSleep.h"
#include "Library/core/FilePath.h"
#include "Library/core/Variant.h"
#include "Library/storage/SecretStore.h"
#include "Library/storage/UserDefaults.h"

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <QDir>
#include <QFile>

#include <thread>

namespace kelvra::test {

using namespace std::chrono_literals;

QString vlessLink(const QString& host, const QString& tag)
{
    // One arg() call fills both places in a single pass, so a host that itself contains text such
    // as %2 is kept as it is.
    return QStringLiteral("vless://0b7c1f3e-93c4-4d57-8f0b-6c8d9a1e2f30@%1:443?security=reality&sni=www.example.com"
                          "&pbk=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA&fp=chrome#%2")
        .arg(host, tag);
}

QByteArray serverList(const QList<ServerEntry>& servers)
{
    // Made as an array from the start: a default json value is null, so an empty server list would
    // be sent as null instead of [].
    nlohmann::json items = nlohmann::json::array();
    for (const ServerEntry& server : servers) {
        nlohmann::json item { { "id", server.id.toStdString() }, { "country", server.country.toStdString() },
            { "vless_uri", server.link.toStdString() } };
        // An empty code leaves the key out altogether, which lets a test play a service that sends
        // no country code.
        if (!server.countryCode.isEmpty()) {
            item["country_code"] = server.countryCode.toStdString();
        }
        items.push_back(item);
    }
    return QByteArray::fromStdString(nlohmann::json { { "servers", items } }.dump());
}

KelvraProfileLatency FakeProbe::resultFor(const QString& profileID, const Call& call) const { return resultFor(*m_state, profileID, call); }

KelvraProfileLatency FakeProbe::resultFor(const State& state, const QString& profileID, const Call& call)
{
    // A profile that was never scripted gets the default Outcome: authenticated_https after 100
    // ms, without an error.
    const Outcome outcome = state.outcomes.value(profileID);
    KelvraProfileLatency result = KelvraEncryptedProfileProbe::probeResult(
        profileID, outcome.status, outcome.milliseconds, call.batchID, call.measurementGeneration);
    result.result.error = outcome.error;
    return result;
}

KelvraRegionEnvironment::MeasureProfiles FakeProbe::measurer()
{
    // Captures the shared state and not the probe, so the function stays usable after the probe is
    // destroyed. The coroutine is a static function taking its arguments by value, so they live in
    // its own frame and not in this lambda.
    return [state = m_state](QList<KelvraServerProfile> profiles, QString batchID, QString generation,
               KelvraRegionEnvironment::ResultCallback onResult, CancellationToken cancellation) {
        return measure(state, std::move(profiles), std::move(batchID), std::move(generation), std::move(onResult), std::move(cancellation));
    };
}

QCoro::Task<KelvraRegionEnvironment::Results> FakeProbe::measure(std::shared_ptr<State> state, QList<KelvraServerProfile> profiles,
    QString batchID, QString generation, KelvraRegionEnvironment::ResultCallback onResult, CancellationToken cancellation)
{
    state->calls.append({ profiles, batchID, generation, onResult, cancellation });
    // A copy, because another measurement may append to the list during the wait below and move
    // its elements.
    const Call call = state->calls.last();
    // A held probe leaves the loop on release() or cancellation. A hanging one ignores both and
    // leaves only when the FakeProbe is destroyed, which sets gone.
    while (!state->gone && (state->hang || (state->held && !cancellation.isCancelled()))) {
        co_await sleepFor(5ms);
    }
    KelvraRegionEnvironment::Results results;
    for (const KelvraServerProfile& profile : profiles) {
        // A profile listed twice is answered once. Cancellation during the loop keeps the results
        // gathered so far and skips the rest.
        if (state->gone || results.contains(profile.id) || cancellation.isCancelled()) {
            continue;
        }
        const KelvraProfileLatency result = resultFor(*state, profile.id, call);
        results.insert(profile.id, result);
        // Joining at once keeps the captured references valid and the results in profile order. It
        // also blocks this thread, so a callback that waits for this thread would deadlock.
        std::thread([&] { onResult(result); }).join();
    }
    ++state->answered;
    co_return results;
}

RegionFixture::RegionFixture(Adjust adjust) : m_adjust(std::move(adjust))
{
    // The members are already built here, so the server has its address, while no store exists yet
    // that could have read the earlier settings.
    qputenv("KELVRA_API_BASE", server.baseUrl().toString().toUtf8());
    SecretStore::useInMemoryBackend();
    Variant::useSystemExtension = true;
    tunnel.setInstalled(false);
}

RegionFixture::~RegionFixture()
{
    // The manager was made with the stores, so it has to go before them.
    m_manager.reset();
    m_appFilter.reset();
    m_routing.reset();
    m_account.reset();
}

KelvraAccountStore& RegionFixture::account()
{
    if (!m_account) {
        m_account = std::make_unique<KelvraAccountStore>(
            KelvraAccountStore::Environment { client, tunnel, [] { return KelvraProfileImporter::removeProfile(); } });
    }
    return *m_account;
}

KelvraRoutingStore& RegionFixture::routing()
{
    if (!m_routing) {
        m_routing = std::make_unique<KelvraRoutingStore>();
    }
    return *m_routing;
}

KelvraAppFilterStore& RegionFixture::appFilter()
{
    if (!m_appFilter) {
        m_appFilter = std::make_unique<KelvraAppFilterStore>(KelvraAppFilterStore::defaultFile());
    }
    return *m_appFilter;
}

KelvraRegionEnvironment RegionFixture::environment()
{
    // Braced initializers are evaluated in order, so the account store is made first, then
    // routing, then the app filter.
    KelvraRegionEnvironment environment { .account = account(),
        .routing = routing(),
        .appFilter = appFilter(),
        .client = client,
        .tunnel = tunnel,
        .diagnostics = diagnostics,
        .measureProfiles = probe.measurer() };
    // Runs before filled(), so that filled() works on the values the test has chosen.
    if (m_adjust) {
        m_adjust(environment);
    }
    return environment.filled();
}

KelvraRegionManager& RegionFixture::manager()
{
    if (!m_manager) {
        m_manager = std::make_unique<KelvraRegionManager>(environment());
    }
    return *m_manager;
}

void storeSession(FixtureServer& server, const QString& token)
{
    server.on("GET", kAccountPath, FixtureResponse::json(200, R"({"email":"ann@example.com","device_limit":3,"devices":[]})"));
    if (!KelvraAuthStorage::save({ token, QStringLiteral("ann@example.com"), std::nullopt })) {
        qFatal("cannot store the session");
    }
}

bool isSettled(const KelvraRegionManager& manager)
{
    return !manager.isLoading() && !manager.isMeasuring() && !manager.isPreparingProfile();
}

KelvraRegionManager& settledManager(RegionFixture& fixture)
{
    KelvraRegionManager& manager = fixture.manager();
    // The journal line is needed as well as isSettled(): a manager just made has not begun its
    // load and would already look settled. The check suits the first load only, since a later one
    // would find the earlier line.
    const bool settled = waitUntil([&] {
        const QStringList entries = journalEntries(QStringLiteral("app"));
        const bool loadEnded = std::any_of(entries.begin(), entries.end(), [](const QString& entry) {
            return entry.startsWith(QStringLiteral("[app] regions_load_success"))
                || entry.startsWith(QStringLiteral("[app] regions_load_fallback"))
                || entry.startsWith(QStringLiteral("[app] regions_load_fail"));
        });
        return loadEnded && isSettled(manager);
    }, 15s);
    // A timeout only warns and still returns the manager, so the caller's own expectations have to
    // catch it.
    if (!settled) {
        qWarning("the region manager's start-up did not settle");
    }
    return manager;
}

QStringList regionIds(const QList<KelvraRegionItem>& regions)
{
    QStringList result;
    for (const KelvraRegionItem& region : regions) {
        result.append(region.server.id);
    }
    return result;
}

QStringList journalEntries(const QString& category)
{
    // The closing bracket and space are part of the prefix, so "app" does not match an entry of a
    // category "apps". Entries are returned with the prefix still on them.
    const QString prefix = QLatin1Char('[') + category + QStringLiteral("] ");
    QStringList entries;
    for (const QString& entry : journalEntries()) {
        if (entry.startsWith(prefix)) {
            entries.append(entry);
        }
    }
    return entries;
}

qsizetype indexOf(const QString& entry) { return journalEntries().indexOf(entry); }

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

nlohmann::json readJson(const QString& path)
{
    const QByteArray bytes = readFile(path);
    // With exceptions turned off, a missing, empty or malformed file gives a discarded value,
    // which is_discarded() tells apart from a JSON null.
    return nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
}

QString sharedFile(const QString& name) { return QDir(FilePath::sharedDirectory()).filePath(name); }

nlohmann::json regionDefaultsOnDisk()
{
    KelvraRegionStorage::defaults().synchronize();
    return readJson(QDir(FilePath::settingsDirectory()).filePath(KelvraRegionStorage::suiteName + QStringLiteral(".json")));
}

QImage renderWidget(QWidget& widget, const QSize& size)
{
    widget.resize(size);
    return renderWidget(widget);
}

QImage renderWidget(QWidget& widget)
{
    // Has to be set before show(), or the widget would appear on the screen.
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.show();
    QApplication::processEvents();
    QImage image(widget.size(), QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, and the render call below leaves out
    // DrawWindowBackground, so this fill is what shows behind the children.
    image.fill(QColor(0x15, 0x19, 0x1c));
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace kelvra::test
