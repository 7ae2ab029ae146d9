#pragma once
// Shared set-up of the account tests: a fixture server as the service, the in-memory
// keyring, and readers of what requests carried and what the journal holds.

#include "ApplicationLibrary/account/KelvraApiClient.h"
#include "standins/FixtureServer.h"
#include "tests/support/QStringPrinting.h"
#include "tests/support/TestSupport.h"

#include <QByteArrayList>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <exception>
#include <functional>
#include <optional>

namespace kelvra::test {

// The service paths of the account.
inline const QString kRequestCodePath = QStringLiteral("/api/v2/auth/request-code");
inline const QString kVerifyCodePath = QStringLiteral("/api/v2/auth/verify-code");
inline const QString kAccountPath = QStringLiteral("/api/v2/account/me");
inline const QString kDeleteAccountPath = QStringLiteral("/api/v2/account/delete");

// An answer that never comes.
inline FixtureResponse silence()
{
    FixtureResponse response;
    response.hang = true;
    return response;
}

// Points KELVRA_API_BASE at its own fixture server, which its service client talks to, and
// swaps in the in-memory keyring (refusing every call when asked to).
struct ServiceFixture {
    explicit ServiceFixture(bool keyringRefuses = false);
    FixtureServer server;
    KelvraApiClient client;
};

// The names of the headers a request carried, in the order they arrived, limited to the
// headers the client sets itself.
QByteArrayList commonHeaderNames(const FixtureRequest& request);

nlohmann::json jsonBody(const FixtureRequest& request);

// The journal's lines without their time stamps ("[auth] Verify code start").
QStringList journalEntries();

// Runs the coroutine and hands back what it threw (nothing when it succeeded).
template <typename T>
std::exception_ptr failureOf(QCoro::Task<T>&& task)
{
    try {
        kelvra::test::await(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// The thrown value as E, or nullptr when it is something else.
template <typename E>
std::optional<E> as(std::exception_ptr error)
{
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const E& e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace kelvra::test
