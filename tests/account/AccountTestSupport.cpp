/*
 * Puts the account tests on a local fixture server and an in-memory secret store, and turns
 * recorded requests and journal lines into values a test can compare.
 */
#include "tests/account/AccountTestSupport.h"

#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"
#include "Library/storage/SecretStore.h"

namespace kelvra::test {

ServiceFixture::ServiceFixture(bool keyringRefuses)
{
    // Members are built before this body runs, so the server's address is known by now. The
    // variable belongs to the whole process, so the latest fixture wins.
    qputenv("KELVRA_API_BASE", server.baseUrl().toString().toUtf8());
    SecretStore::useInMemoryBackend(keyringRefuses);
}

QByteArrayList commonHeaderNames(const FixtureRequest& request)
{
    static const QByteArrayList ours { "accept", "content-type", "x-kelvra-version-code", "x-kelvra-version-name",
        "x-kelvra-install-id", "x-kelvra-device-key", "authorization" };
    QByteArrayList names;
    for (const auto& header : request.headers) {
        // Lowercase serves the comparison alone; the name is returned in the spelling that
        // arrived.
        if (ours.contains(header.first.toLower())) {
            names.append(header.first);
        }
    }
    return names;
}

nlohmann::json jsonBody(const FixtureRequest& request)
{
    return nlohmann::json::parse(request.body.begin(), request.body.end());
}

QStringList journalEntries()
{
    QStringList entries;
    for (const QString& line : KelvraDiagnosticsLogger::lines()) {
        // "HH:mm:ss.zzz " comes first.
        entries.append(line.mid(13));
    }
    return entries;
}

} // namespace kelvra::test
