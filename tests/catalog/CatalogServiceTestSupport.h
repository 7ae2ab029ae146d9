#pragma once
// Shared set-up of the tests of the catalog's services: a loopback fixture server standing
// in for the service API and the rule-set host, the in-memory keyring, and small readers.

#include "tests/fixtures/FixtureServer.h"
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace kelvra::test {

// Points KELVRA_API_BASE and KELVRA_RULESET_BASE at its own fixture server.
struct CatalogServiceFixture {
    CatalogServiceFixture();
    FixtureServer server;
};

// A file of the shared directory.
QString sharedFile(const QString& relativePath);
QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);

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

// The thrown value as E, or nothing when it is something else.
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
