#pragma once
// Failures of the shared tunnel state (domain "KelvraTunnelState").

#include "Library/core/DomainError.h"

namespace kelvra {

class KelvraTunnelStateError : public DomainError {
public:
    static KelvraTunnelStateError invalidOwner() { return { 1, QStringLiteral("The account owner id is not valid.") }; }

private:
    KelvraTunnelStateError(int code, QString description)
        : DomainError(QStringLiteral("KelvraTunnelState"), code, std::move(description))
    {
    }
};

} // namespace kelvra
