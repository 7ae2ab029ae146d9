/*
 * Takes the website from the first source that holds a usable web address and leaves opening it to
 * the desktop. The choice is made anew on each call.
 */
#include "ApplicationLibrary/foundation/UpdateManager.h"

#include "Library/storage/UserDefaults.h"

#include <QDesktopServices>

#include <optional>

namespace kelvra {
namespace {

const QUrl kDefaultWebsite(QStringLiteral("https://kelvra.holvrenta.com/"));

std::optional<QUrl> webAddress(const QString& text)
{
    // Strict mode refuses malformed text where Qt's default would repair it. An unset source
    // arrives as empty text, which is no valid URL, and a bare host name parses as a path without
    // a host, so both fall through.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        return std::nullopt;
    }
    return url;
}

} // namespace

UpdateManager::UpdateManager(QObject* parent) : QObject(parent) {}

QUrl UpdateManager::websiteURL()
{
    if (const auto configured = webAddress(qEnvironmentVariable("KELVRA_WEBSITE_URL"))) {
        return *configured;
    }
    if (const auto stored = webAddress(UserDefaults::standard().string(websiteKey).value_or(QString()))) {
        return *stored;
    }
    return kDefaultWebsite;
}

QCoro::Task<void> UpdateManager::checkOnStartup() { co_return; }

void UpdateManager::openWebsite() { QDesktopServices::openUrl(websiteURL()); }

} // namespace kelvra
