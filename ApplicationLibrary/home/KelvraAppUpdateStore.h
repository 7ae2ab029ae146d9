#pragma once
// Whether the application's store offers a newer version of this program, and the page to
// open for it. The drawer asks for a check each time it opens; a lookup runs at most once a
// minute, and after one that found our listing not again for six hours. The last listing
// found is kept in the standard user defaults, so a known update is offered again after a
// restart. Nothing here is shown or logged on failure. Main thread.
//
// Only an address that passed every check of updateURL(listing) is ever published: the
// listing names this application, is newer than this build, its page is "https" on the
// configured page host without user information, and this system is recent enough.

#include "ApplicationLibrary/home/store/KelvraAppStoreLookup.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace kelvra {

class KelvraAppUpdateStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<QUrl> updateURL READ updateURL NOTIFY updateURLChanged)

public:
    using Listing = KelvraAppStoreLookup::Listing;
    using Response = KelvraAppStoreLookup::Response;
    using Cached = KelvraAppStoreLookup::Cached;

    // What the store knows of this program and its system, and where it asks.
    struct Environment {
        // The desktop application id; without one nothing is ever looked up.
        std::optional<QString> applicationId;
        QString runningVersion;
        // The system's dotted version; absent: the minimum-version check is skipped.
        std::optional<QString> systemVersion;
        // Lower-case store country.
        QString country;
        // Without a lookup base nothing is ever looked up.
        std::optional<QUrl> lookupBase;
        // The only host a store page may be on.
        QString pageHost;
        // Monotonic time, unaffected by changes of the wall clock.
        std::function<std::chrono::milliseconds()> uptime;
        std::chrono::milliseconds requestTimeout { 12'000 };

        // This program on this system, with the lookup settings (environment variables
        // KELVRA_STORE_LOOKUP_BASE and KELVRA_STORE_PAGE_HOST, else the user defaults
        // "kelvra_store_lookup_base" and "kelvra_store_page_host").
        static Environment system();
    };

    static inline const QString cacheKey = QStringLiteral("kelvra.apple.available-update");
    static inline const QString lookupBaseKey = QStringLiteral("kelvra_store_lookup_base");
    static inline const QString pageHostKey = QStringLiteral("kelvra_store_page_host");
    static constexpr std::chrono::milliseconds retryInterval { 60'000 };
    static constexpr std::chrono::milliseconds foundInterval { 6 * 3600 * 1000 };

    explicit KelvraAppUpdateStore(Environment environment, QObject* parent = nullptr);
    ~KelvraAppUpdateStore() override;

    static KelvraAppUpdateStore& shared();

    const std::optional<QUrl>& updateURL() const { return m_updateURL; }
    bool checking() const { return m_checking; }
    const QString& country() const { return m_environment.country; }

    // One lookup when one is due; never throws.
    QCoro::Task<void> check();
    // The page of `listing` when it passes every check, else absent.
    std::optional<QUrl> updateURL(const Listing& listing) const;

    // The title of the drawer's update row in the saved interface language.
    static QString updateTitle();
    // The lower-case territory code of the system locale, "us" without one.
    static QString systemCountry();

Q_SIGNALS:
    void updateURLChanged();

private:
    std::optional<QUrl> lookupUrl() const;
    void setUpdateURL(std::optional<QUrl> url);
    void restoreCache();

    Environment m_environment;
    std::optional<QUrl> m_updateURL;
    bool m_checking = false;
    std::chrono::milliseconds m_nextCheck { 0 };
};

} // namespace kelvra
