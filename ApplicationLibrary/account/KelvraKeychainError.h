#pragma once
// Failures of keeping the account session in the Secret Service (domain "KelvraKeychain").

#include "Library/core/DomainError.h"

namespace kelvra {

class KelvraKeychainError : public DomainError {
public:
    static KelvraKeychainError cannotSaveSession() { return { 1, QStringLiteral("Unable to securely save the account session") }; }

private:
    KelvraKeychainError(int code, QString description) : DomainError(QStringLiteral("KelvraKeychain"), code, std::move(description)) {}
};

} // namespace kelvra
