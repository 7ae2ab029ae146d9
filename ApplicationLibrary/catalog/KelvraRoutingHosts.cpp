#include "ApplicationLibrary/catalog/KelvraRoutingHosts.h"

#include "ApplicationLibrary/account/KelvraServiceSettings.h"
#include "Library/storage/UserDefaults.h"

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

KelvraRoutingHosts KelvraRoutingHosts::current()
{
    KelvraRoutingHosts hosts;
    if (const QString host = KelvraServiceSettings::configuredApiBase().value_or(QUrl()).host(); !host.isEmpty()) {
        hosts.serviceApiHosts = { host };
    }
    hosts.vendorDomainSuffixes
        = nonEmptyTrimmed(UserDefaults::standard().stringList(vendorDomainSuffixesKey).value_or(QStringList()));
    return hosts;
}

} // namespace kelvra
