#pragma once
// The configuration document a network-quality server publishes, in the shape of the IETF
// responsiveness draft: {"urls": {"small_download_url", "large_download_url", "upload_url"}}
// (other members are passed over). Each URL is read against the document's own URL, so it
// may be relative, and must be HTTPS, or HTTP to a loopback host. Plain value; any thread.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <variant>

namespace kelvra {

struct ZovavuNetworkQualityConfiguration {
    // Larger than any configuration of the draft by far; a server that sends more is not one.
    static constexpr qint64 kMaxDocumentBytes = 1024 * 1024;

    QUrl smallDownload;
    QUrl largeDownload;
    QUrl upload;

    // The configuration that `document`, fetched from `configURL`, gives, or the text that
    // says what it lacks.
    static std::variant<ZovavuNetworkQualityConfiguration, QString> parse(const QUrl& configURL, const QByteArray& document);
    // HTTPS, or HTTP to localhost or a loopback address; with a host.
    static bool allowedURL(const QUrl& url);

    bool operator==(const ZovavuNetworkQualityConfiguration&) const = default;
};

} // namespace kelvra
