#include "ApplicationLibrary/catalog/KelvraRoutingHosts.h"

#include "ApplicationLibrary/account/KelvraServiceSettings.h"
#include "Library/storage/UserDefaults.h"

#include <mutex>
#include <optional>
#include <utility>

namespace kelvra {
namespace {

QStringList nonEmptyTrimmed(const QStringList& entries)
{
    QStringList result;
    for (const QString& entry : entries) {
        if (const QString trimmed = entry.trimmed(); !trimmed.isEmpty()) {
            result.append(trimmed);
        }
    }
    return result;
}

} // namespace

namespace {

// What the hosts were read from: the settings are read again when any of it changed.
struct Source {
    quint64 changeCount = 0;
    QByteArray apiBase;
    QByteArray home;

    bool operator==(const Source&) const = default;
};

KelvraRoutingHosts read()
{
    KelvraRoutingHosts hosts;
    if (const QString host = KelvraServiceSettings::configuredApiBase().value_or(QUrl()).host(); !host.isEmpty()) {
        hosts.serviceApiHosts = { host };
    }
    hosts.vendorDomainSuffixes
        = nonEmptyTrimmed(UserDefaults::standard().stringList(KelvraRoutingHosts::vendorDomainSuffixesKey).value_or(QStringList()));
    return hosts;
}

} // namespace

// The rewrite runs for every configuration built; reading the settings each time cost a
// quarter of it (the suite lookup checks the settings folder on disk).
KelvraRoutingHosts KelvraRoutingHosts::current()
{
    static std::mutex mutex;
    static std::optional<std::pair<Source, KelvraRoutingHosts>> last;
    const Source source { UserDefaults::changeCount(), qgetenv("KELVRA_API_BASE"), qgetenv("KELVRA_HOME") };
    const std::lock_guard lock(mutex);
    if (!last || last->first != source) {
        last.emplace(source, read());
    }
    return last->second;
}

} // namespace kelvra
