#include "ApplicationLibrary/account/KelvraServiceSettings.h"

#include "Library/core/DomainError.h"
#include "Library/storage/UserDefaults.h"

#include <QHostAddress>

namespace kelvra::KelvraServiceSettings {
namespace {

const QString kDomain = QStringLiteral("KelvraService");

} // namespace

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

std::optional<QUrl> configuredApiBase()
{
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
        throw DomainError(kDomain, 2, QStringLiteral("The service address is not a valid URL: %1").arg(url.toString()));
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        return;
    }
    if (scheme == QLatin1String("http") && isLoopbackHost(url.host())) {
        return;
    }
    throw DomainError(kDomain, 3,
        QStringLiteral("The service address must use HTTPS (plain HTTP is allowed only to this computer): %1")
            .arg(url.toString(QUrl::RemoveUserInfo)));
}

QUrl apiBase()
{
    const std::optional<QUrl> base = configuredApiBase();
    if (!base) {
        throw DomainError(kDomain, 1, QStringLiteral("No service address is configured. Set KELVRA_API_BASE to the service's HTTPS address."));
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
