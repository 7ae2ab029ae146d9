#include "ApplicationLibrary/catalog/KelvraRoutingHosts.h"

#include "Library/storage/UserDefaults.h"

#include <QMutex>
#include <QMutexLocker>

namespace kelvra {
namespace {

QMutex sourceMutex;
std::function<QUrl()> serviceApiBaseSource;

QUrl serviceApiBase()
{
    std::function<QUrl()> source;
    {
        QMutexLocker lock(&sourceMutex);
        source = serviceApiBaseSource;
    }
    return source ? source() : QUrl(qEnvironmentVariable("KELVRA_API_BASE"));
}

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
    if (const QString host = serviceApiBase().host(); !host.isEmpty()) {
        hosts.serviceApiHosts = { host };
    }
    hosts.vendorDomainSuffixes
        = nonEmptyTrimmed(UserDefaults::standard().stringList(vendorDomainSuffixesKey).value_or(QStringList()));
    return hosts;
}

void KelvraRoutingHosts::setServiceApiBaseSource(std::function<QUrl()> source)
{
    QMutexLocker lock(&sourceMutex);
    serviceApiBaseSource = std::move(source);
}

} // namespace kelvra
