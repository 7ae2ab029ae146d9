/*
 * Builds the two probe addresses from https, a host and a fixed path, where only the host can come
 * from the environment. The variable is read on each call, so a change applies from the next call.
 */
#include "ApplicationLibrary/probing/KelvraURLTestPages.h"

#include <QRegularExpression>

namespace kelvra::KelvraURLTestPages {
namespace {

QString host(const char* variable, const QString& fallback)
{
    const QRegularExpression plainHost(QStringLiteral("^(?:[A-Za-z0-9.-]{1,253}|\\[[0-9A-Fa-f:.]{2,45}\\])$"));
    const QString configured = qEnvironmentVariable(variable).trimmed();
    // An unset variable reads as an empty string, which the pattern's minimum lengths reject. A
    // value such as "host:8443" or "host/x" also gives the fallback.
    return plainHost.match(configured).hasMatch() ? configured : fallback;
}

} // namespace

QString checkPageURL()
{
    return QStringLiteral("https://") + host("KELVRA_URLTEST_HOST", QStringLiteral("cp.cloudflare.com")) + QStringLiteral("/generate_204");
}

QString tracePageURL()
{
    return QStringLiteral("https://") + host("KELVRA_URLTEST_TRACE_HOST", QStringLiteral("www.cloudflare.com"))
        + QStringLiteral("/cdn-cgi/trace");
}

} // namespace kelvra::KelvraURLTestPages
