/*
 * Reads a server's configuration document into three absolute URLs and decides which URLs are
 * acceptable. Parsing stops at the first member that is absent or refused and returns a text, so a
 * caller never receives a partly filled configuration.
 */
#include "Library/engine/ZovavuNetworkQualityConfiguration.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>

namespace kelvra {

bool ZovavuNetworkQualityConfiguration::allowedURL(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        return true;
    }
    if (scheme != QLatin1String("http")) {
        return false;
    }
    const QString host = url.host().toLower();
    // A name that is not an IP address gives a null QHostAddress, which is not loopback.
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

std::variant<ZovavuNetworkQualityConfiguration, QString> ZovavuNetworkQualityConfiguration::parse(const QUrl& configURL, const QByteArray& document)
{
    if (document.size() > kMaxDocumentBytes) {
        return QStringLiteral("The configuration is larger than %1 bytes.").arg(kMaxDocumentBytes);
    }
    // Malformed JSON or an absent "urls" becomes an empty object, reported below as no usable
    // small_download_url.
    const QJsonObject urls = QJsonDocument::fromJson(document).object().value(QLatin1String("urls")).toObject();
    ZovavuNetworkQualityConfiguration configuration;
    const std::pair<const char*, QUrl*> members[] = {
        { "small_download_url", &configuration.smallDownload },
        { "large_download_url", &configuration.largeDownload },
        { "upload_url", &configuration.upload },
    };
    for (const auto& [key, url] : members) {
        const QString text = urls.value(QLatin1String(key)).toString();
        *url = configURL.resolved(QUrl(text));
        // An empty text resolves to configURL itself, which could pass allowedURL, so it is tested
        // separately.
        if (text.isEmpty() || !allowedURL(*url)) {
            return QStringLiteral("The configuration has no usable %1.").arg(QLatin1String(key));
        }
    }
    return configuration;
}

} // namespace kelvra
