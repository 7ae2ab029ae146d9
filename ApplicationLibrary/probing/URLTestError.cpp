/*
 * Pairs each error code with a fixed English description, so whoever throws passes only the code.
 */
#include "ApplicationLibrary/probing/URLTestError.h"

namespace kelvra {
namespace {

QString descriptionOf(URLTestError::Code code)
{
    switch (code) {
    case URLTestError::unsupported: return QStringLiteral("Unsupported in temporary URLTest service");
    case URLTestError::serverUnavailable: return QStringLiteral("Unable to create URLTest server");
    case URLTestError::clientUnavailable: return QStringLiteral("Unable to create URLTest client");
    }
    // Reached only by a value without a case above; a new code needs its own case, or its
    // description stays empty.
    return {};
}

} // namespace

URLTestError::URLTestError(Code code) : DomainError(QStringLiteral("KelvraURLTest"), code, descriptionOf(code)) {}

} // namespace kelvra
