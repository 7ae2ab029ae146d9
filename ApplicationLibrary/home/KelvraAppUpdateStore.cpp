/*
 * Asks the store's lookup service for this program's listing and publishes the listing's page when
 * it is a usable update. Environment::system gathers the id, versions, country and hosts once, and
 * the store then works from that copy. A listing arrives either from the user defaults during
 * construction or from the network in check, and both ways run it through updateURL(listing)
 * before setUpdateURL, so a saved listing is judged afresh against the running version. check is a
 * coroutine, with m_checking and m_nextCheck deciding whether a call may start a lookup.
 */
#include "ApplicationLibrary/home/KelvraAppUpdateStore.h"

#include "ApplicationLibrary/account/KelvraServiceSettings.h"
#include "ApplicationLibrary/account/KelvraUiConfig.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "Library/core/DomainError.h"
#include "Library/core/SharedInstance.h"
#include "Library/storage/UserDefaults.h"

#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSysInfo>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

#include <nlohmann/json.hpp>

namespace kelvra {
namespace {

// The environment variable, else the user default of `key`; trimmed, empty when neither is set.
QString settingText(const char* variable, const QString& key)
{
    // Trimmed before the test, so a variable holding only spaces counts as unset and the user
    // default is used.
    const QString text = qEnvironmentVariable(variable).trimmed();
    return text.isEmpty() ? UserDefaults::standard().string(key).value_or(QString()).trimmed() : text;
}

// A refused address gives the same result as a missing one. A bad environment variable still hides
// the user default, because the choice between them is made before the address is checked.
std::optional<QUrl> settingUrl(const char* variable, const QString& key)
{
    const QString text = settingText(variable, key);
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const QUrl url(text, QUrl::StrictMode);
    // The lookup carries our application id; it goes out encrypted, or stays on this computer.
    const bool secure = url.scheme() == QLatin1String("https")
        || (url.scheme() == QLatin1String("http") && KelvraServiceSettings::isLoopbackHost(url.host()));
    if (!url.isValid() || url.host().isEmpty() || !secure) {
        return std::nullopt;
    }
    return url;
}

} // namespace

KelvraAppUpdateStore::Environment KelvraAppUpdateStore::Environment::system()
{
    Environment environment;
    // Read once, so the desktop file name must be set before this runs.
    const QString id = QGuiApplication::desktopFileName();
    if (!id.isEmpty()) {
        environment.applicationId = id;
    }
    environment.runningVersion = KelvraUiConfig::version();
    const QString systemVersion = QSysInfo::productVersion();
    // A product version that does not parse stays absent, which makes updateURL skip the
    // minimum-version check instead of comparing against nonsense.
    if (KelvraUiConfig::versionComponents(systemVersion)) {
        environment.systemVersion = systemVersion;
    }
    environment.country = systemCountry();
    environment.lookupBase = settingUrl("KELVRA_STORE_LOOKUP_BASE", lookupBaseKey);
    environment.pageHost = settingText("KELVRA_STORE_PAGE_HOST", pageHostKey);
    // Without a page host setting, pages must be on the lookup server's own host. With neither,
    // the host stays empty and updateURL refuses every page.
    if (environment.pageHost.isEmpty() && environment.lookupBase) {
        environment.pageHost = environment.lookupBase->host();
    }
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    environment.uptime = [clock] { return std::chrono::milliseconds(clock->msecsSinceReference()); };
    return environment;
}

KelvraAppUpdateStore::KelvraAppUpdateStore(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
    // Needs m_environment already set. A change signalled here comes before anyone can connect, so
    // users must read updateURL once after construction.
    restoreCache();
}

KelvraAppUpdateStore::~KelvraAppUpdateStore() = default;

KelvraAppUpdateStore& KelvraAppUpdateStore::shared() { return SharedInstance<KelvraAppUpdateStore>::get("KelvraAppUpdateStore"); }

QString KelvraAppUpdateStore::systemCountry()
{
    const QLocale::Territory territory = QLocale::system().territory();
    // AnyTerritory becomes an empty code first, so it takes the same fallback as a territory that
    // has no code.
    const QString code = territory == QLocale::AnyTerritory ? QString() : QLocale::territoryToCode(territory).toLower();
    return code.isEmpty() ? QStringLiteral("us") : code;
}

QString KelvraAppUpdateStore::updateTitle() { return KelvraBundleWords::localized(QStringLiteral("Update app")); }

void KelvraAppUpdateStore::restoreCache()
{
    const std::optional<QString> text = UserDefaults::standard().string(cacheKey);
    if (!text) {
        return;
    }
    // An unreadable cache, or one of another store country, is left in place untouched.
    const nlohmann::json json = nlohmann::json::parse(text->toStdString(), nullptr, false);
    try {
        const Cached cached = Cached::fromJson(json);
        if (cached.country == m_environment.country) {
            setUpdateURL(updateURL(cached.listing));
        }
    } catch (const DomainError&) {
    }
}

std::optional<QUrl> KelvraAppUpdateStore::updateURL(const Listing& listing) const
{
    if (!m_environment.applicationId || *m_environment.applicationId != listing.bundleId) {
        return std::nullopt;
    }
    if (!KelvraUiConfig::isNewerVersion(listing.version, m_environment.runningVersion)) {
        return std::nullopt;
    }
    const QUrl page(listing.trackViewUrl, QUrl::StrictMode);
    // The host must match exactly; a subdomain of the page host is refused too.
    if (!page.isValid() || page.scheme() != QLatin1String("https") || page.host().isEmpty()
        || page.host() != m_environment.pageHost || !page.userName().isEmpty() || !page.password().isEmpty()) {
        return std::nullopt;
    }
    if (listing.minimumOsVersion && m_environment.systemVersion
        && KelvraUiConfig::isNewerVersion(*listing.minimumOsVersion, *m_environment.systemVersion)) {
        return std::nullopt;
    }
    return page;
}

std::optional<QUrl> KelvraAppUpdateStore::lookupUrl() const
{
    if (!m_environment.lookupBase || !m_environment.applicationId) {
        return std::nullopt;
    }
    QUrl url = *m_environment.lookupBase;
    QString path = url.path();
    // Keeps the joined path free of double slashes: "/api//" becomes "/api/lookup", and a bare "/"
    // becomes "/lookup".
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    url.setPath(path + QStringLiteral("/lookup"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("bundleId"), *m_environment.applicationId);
    query.addQueryItem(QStringLiteral("country"), m_environment.country);
    url.setQuery(query);
    return url.isValid() ? std::optional(url) : std::nullopt;
}

void KelvraAppUpdateStore::setUpdateURL(std::optional<QUrl> url)
{
    // An absent address is a value like any other here: a listing that fails the checks withdraws
    // the page offered before, and signals only if there was one.
    if (url == m_updateURL) {
        return;
    }
    m_updateURL = std::move(url);
    Q_EMIT updateURLChanged();
}

QCoro::Task<void> KelvraAppUpdateStore::check()
{
    if (m_checking || m_environment.uptime() < m_nextCheck || !m_environment.applicationId) {
        co_return;
    }
    m_checking = true;
    // Set before anything can fail, so the early exits below leave the retry interval in force.
    m_nextCheck = m_environment.uptime() + retryInterval;
    const std::optional<QUrl> url = lookupUrl();
    if (!url) {
        m_checking = false;
        co_return;
    }

    // The store may be destroyed while the coroutine waits, so no member may be touched after the
    // wait until this pointer is checked.
    QPointer<KelvraAppUpdateStore> self(this);
    auto network = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(*url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(int(m_environment.requestTimeout.count()));
    // Declared after the manager so that it is destroyed first; the manager is the reply's parent
    // and would otherwise delete it a second time.
    std::unique_ptr<QNetworkReply> reply(network->get(request));
    co_await qCoro(reply.get()).waitForFinished();
    if (!self) {
        co_return;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray body = reply->readAll();
    // A failed lookup leaves the published page and the saved listing as they were.
    if (reply->error() != QNetworkReply::NoError || !status.isValid() || status.toInt() != 200) {
        m_checking = false;
        co_return;
    }
    std::optional<Listing> ours;
    try {
        // Parsing with exceptions off yields a discarded value for malformed text instead of
        // throwing.
        const Response response = Response::fromJson(nlohmann::json::parse(body.toStdString(), nullptr, false));
        for (const Listing& listing : response.results) {
            if (listing.bundleId == *m_environment.applicationId) {
                ours = listing;
                break;
            }
        }
    } catch (const DomainError&) {
    }
    if (!ours) {
        m_checking = false;
        co_return;
    }
    // m_checking is still set while the signal goes out, so a directly connected slot that calls
    // check returns at once.
    setUpdateURL(updateURL(*ours));
    // The listing is saved even when updateURL refused it, since restoreCache repeats the checks.
    const Cached cached { m_environment.country, *ours };
    UserDefaults::standard().set(cacheKey, QString::fromStdString(cached.toJson().dump()));
    // Replaces the shorter wait set at the start: with uptime at 2,000 ms here, the next check is
    // due at 21,602,000 ms.
    m_nextCheck = m_environment.uptime() + foundInterval;
    m_checking = false;
}

} // namespace kelvra
