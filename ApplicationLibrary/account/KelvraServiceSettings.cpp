/*
 * Finds the service's base address, refuses an unacceptable one and joins request paths to it. The
 * one-argument apiUrl() goes through apiBase(), which reads the setting afresh; both routes end in
 * checkServiceUrl() before an address is used.
 */
#include "ApplicationLibrary/account/KelvraServiceSettings.h"

#include "ApplicationLibrary/account/KelvraServiceError.h"
#include "Library/storage/UserDefaults.h"

#include <QHostAddress>

namespace kelvra::KelvraServiceSettings {

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    // No name is looked up: any text but "localhost" that is not a literal IP address gives a null
    // address and is refused.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

std::optional<QUrl> configuredApiBase()
{
    // Trimming comes before the emptiness test, so a variable of blanks counts as unset.
    QString text = qEnvironmentVariable("KELVRA_API_BASE").trimmed();
    if (text.isEmpty()) {
        text = UserDefaults::standard().string(apiBaseKey).value_or(QString()).trimmed();
    }
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return QUrl(text, QUrl::StrictMode);
}

void checkServiceUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty()) {
        throw KelvraServiceError::invalidAddress(url);
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        return;
    }
    if (scheme == QLatin1String("http") && isLoopbackHost(url.host())) {
        return;
    }
    throw KelvraServiceError::insecureAddress(url);
}

QUrl apiBase()
{
    const std::optional<QUrl> base = configuredApiBase();
    if (!base) {
        throw KelvraServiceError::noAddress();
    }
    checkServiceUrl(*base);
    return *base;
}

QUrl apiUrl(const QString& path) { return apiUrl(apiBase(), path); }

QUrl apiUrl(const QUrl& base, const QString& path)
{
    checkServiceUrl(base);
    const QString prefix = QString::fromUtf8(base.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash));
    return QUrl(prefix + path, QUrl::TolerantMode);
}

} // namespace kelvra::KelvraServiceSettings
