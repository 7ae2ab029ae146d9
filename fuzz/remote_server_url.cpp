// The URL a user types for a remote engine (RemoteServer::validateURL): any text is refused
// with the remote-server domain's error and a text, or stored as "https://host:port" that
// checks to itself, names a host and a port from 1 to 65535 and carries nothing else.

#include "Library/core/DomainError.h"
#include "Library/storage/RemoteServer.h"
#include "fuzz/FuzzSupport.h"

#include <QUrl>

using namespace kelvra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = fuzz::text(data, size);
    const QString detail = fuzz::shown(text);
    QString stored;
    try {
        stored = RemoteServer::validateURL(text);
    } catch (const DomainError& error) {
        KELVRA_FUZZ_REQUIRE(error.domain() == QLatin1String("KelvraRemoteServer") && !error.description().isEmpty(), detail);
        return 0;
    }
    const QString shownStored = detail + QStringLiteral("\nstored: ") + stored;
    KELVRA_FUZZ_REQUIRE(stored.startsWith(QLatin1String("https://")), shownStored);
    try {
        KELVRA_FUZZ_REQUIRE(RemoteServer::validateURL(stored) == stored, shownStored);
    } catch (const DomainError& error) {
        fuzz::fail("a stored URL checks to itself", shownStored + QStringLiteral("\n") + error.description());
    }
    const QUrl url(stored, QUrl::StrictMode);
    KELVRA_FUZZ_REQUIRE(url.isValid() && !url.host().isEmpty() && url.port() >= 1 && url.userInfo().isEmpty() && !url.hasQuery()
            && !url.hasFragment() && url.path().isEmpty(),
        shownStored);
    RemoteServer server;
    server.url = stored;
    KELVRA_FUZZ_REQUIRE(!server.host().isEmpty() && server.port() == url.port(), shownStored);
    return 0;
}
