// A remote-profile import link, as it arrives through kelvra:// or a scanned QR code: any
// text is no link, a link refused with the parser's own error, or a link whose URL is an http
// or https address with a host; and a link that reads is built again from its name and URL
// and reads back the same.

#include "Library/engine/ZovavuError.h"
#include "Library/engine/ZovavuRemoteProfileImportLink.h"
#include "fuzz/FuzzSupport.h"

#include <QUrl>

using namespace kelvra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = fuzz::text(data, size);
    std::optional<ZovavuRemoteProfileImportLink> link;
    try {
        link = ZovavuParseRemoteProfileImportLink(text);
    } catch (const ZovavuError& error) {
        KELVRA_FUZZ_REQUIRE(error.code() == ZovavuError::invalidLink, fuzz::shown(text));
        return 0;
    }
    if (!link) {
        return 0;
    }
    const QUrl url(link->url, QUrl::StrictMode);
    KELVRA_FUZZ_REQUIRE(url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")),
        fuzz::shown(text));
    KELVRA_FUZZ_REQUIRE(!link->host.isEmpty() && link->host == url.host(), fuzz::shown(text));
    const QString built = ZovavuBuildRemoteProfileImportLink(link->name, link->url);
    std::optional<ZovavuRemoteProfileImportLink> again;
    try {
        again = ZovavuParseRemoteProfileImportLink(built);
    } catch (const ZovavuError& error) {
        fuzz::fail("a link that was read reads again once built", error.description() + QLatin1Char('\n') + fuzz::shown(text));
    }
    KELVRA_FUZZ_REQUIRE(again == link, fuzz::shown(text) + QStringLiteral("\nbuilt: ") + fuzz::shown(built));
    return 0;
}
