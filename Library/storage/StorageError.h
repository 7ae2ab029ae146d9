#pragma once
// Failures of the shared preferences database (domain "KelvraStorage").

#include "Library/core/DomainError.h"

namespace kelvra {

class StorageError : public DomainError {
public:
    static StorageError cannotOpen(const QString& reason) { return { 1, QStringLiteral("Cannot open the database: %1").arg(reason) }; }
    static StorageError cannotPrepare(const QString& reason) { return { 2, QStringLiteral("Cannot prepare the database: %1").arg(reason) }; }
    // A statement failed while `what` was being done.
    static StorageError statementFailed(const QString& what, const QString& reason)
    {
        return { 3, QStringLiteral("%1: %2").arg(what, reason) };
    }

private:
    StorageError(int code, QString description) : DomainError(QStringLiteral("KelvraStorage"), code, std::move(description)) {}
};

} // namespace kelvra
