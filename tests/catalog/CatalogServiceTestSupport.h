#pragma once
// Shared set-up of the tests of the catalog's services: a loopback fixture server standing
// in for the service API and the rule-set host, the in-memory keyring, and small readers.
// failureOf and as come from the account tests' support.

#include "ApplicationLibrary/account/KelvraApiClient.h"
#include "tests/account/AccountTestSupport.h"
#include "standins/FixtureServer.h"
#include "tests/support/AppFilterTestRules.h"
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QString>

#include <exception>

namespace kelvra::test {

// Points KELVRA_API_BASE and KELVRA_RULESET_BASE at its own fixture server, which its
// service client talks to.
struct CatalogServiceFixture {
    CatalogServiceFixture();
    FixtureServer server;
    KelvraApiClient client;
};

// A VLESS Reality link of the tests' one server.
inline const char* const kSampleVlessLink = "vless://0b7c1f3e-93c4-4d57-8f0b-6c8d9a1e2f30@de1.example.net:443?security=reality&sni=www.example.com&pbk=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";

// A file of the shared directory.
QString sharedFile(const QString& relativePath);
QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);

// Calls it and hands back what it threw (nothing when it returned).
template <typename F>
std::exception_ptr failureOfCall(F&& call)
{
    try {
        call();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

} // namespace kelvra::test
