/*
 * Builds the errors of JSON work through named factories, which fix the code and the message while
 * the private constructor adds the domain.
 */
#pragma once
// Failures of reading and writing JSON (domain "KelvraJSON"); the codes are part of what
// callers and tests check.

#include "Library/core/DomainError.h"

namespace kelvra {

// Codes are shared: 2 stands for a discarded value, an unreadable answer and an unreadable
// prepared profile, 3 for an unencodable request and a server load that is not finite. A caller
// that checks only the code cannot tell these apart.
class JsonError : public DomainError {
public:
    static JsonError notUtf8() { return { 1, QStringLiteral("The text is not valid UTF-8 and cannot be written as JSON.") }; }
    static JsonError discardedValue() { return { 2, QStringLiteral("A discarded JSON value cannot be written.") }; }
    static JsonError unreadableAnswer(const QString& reason)
    {
        return { 2, QStringLiteral("The service's answer could not be read: %1").arg(reason) };
    }
    static JsonError unreadablePreparedProfile(const QString& reason)
    {
        return { 2, QStringLiteral("The prepared VPN profile is not valid JSON: %1").arg(reason) };
    }
    static JsonError unencodableRequest(const QString& reason)
    {
        return { 3, QStringLiteral("The request could not be encoded: %1").arg(reason) };
    }
    static JsonError notFiniteServerLoad() { return { 3, QStringLiteral("A server load is not a finite number.") }; }

private:
    // Not explicit, since the factories return braced lists.
    JsonError(int code, QString description) : DomainError(QStringLiteral("KelvraJSON"), code, std::move(description)) {}
};

} // namespace kelvra
