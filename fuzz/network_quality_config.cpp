// The configuration document of a network-quality server (ZovavuNetworkQualityConfiguration):
// any bytes give three URLs the test may use (each HTTPS, or HTTP to a loopback host) or a
// text that says what is missing; and the URLs it gives, written as a document again, give
// the same configuration.
//
// Input: the first line is the URL the document was fetched from; the rest is the document.

#include "Library/engine/ZovavuNetworkQualityConfiguration.h"
#include "fuzz/FuzzSupport.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace kelvra;
using Configuration = ZovavuNetworkQualityConfiguration;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size).toByteArray();
    const qsizetype newline = input.indexOf('\n');
    const QUrl configURL(QString::fromUtf8(input.left(newline < 0 ? input.size() : newline)));
    const QByteArray document = newline < 0 ? QByteArray() : input.mid(newline + 1);
    const QString detail = fuzz::shown(input);

    const auto parsed = Configuration::parse(configURL, document);
    if (const QString* problem = std::get_if<QString>(&parsed)) {
        KELVRA_FUZZ_REQUIRE(!problem->isEmpty(), detail);
        return 0;
    }
    const Configuration& configuration = std::get<Configuration>(parsed);
    for (const QUrl& url : { configuration.smallDownload, configuration.largeDownload, configuration.upload }) {
        KELVRA_FUZZ_REQUIRE(Configuration::allowedURL(url) && !url.host().isEmpty(), detail + QStringLiteral("\n") + url.toString());
    }
    const QJsonObject urls { { "small_download_url", configuration.smallDownload.toString() },
        { "large_download_url", configuration.largeDownload.toString() }, { "upload_url", configuration.upload.toString() } };
    const auto again = Configuration::parse(configURL, QJsonDocument(QJsonObject { { "urls", urls } }).toJson());
    KELVRA_FUZZ_REQUIRE(std::holds_alternative<Configuration>(again) && std::get<Configuration>(again) == configuration, detail);
    return 0;
}
