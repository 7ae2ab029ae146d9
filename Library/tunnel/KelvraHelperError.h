/*
 * Builds the two errors that HelperServiceManager throws, one for registering and one for
 * removing. The constructor is private, so the named functions fix which code goes with which
 * text: 1 for registering, 2 for removing.
 */
#pragma once
// Failures of the privileged helper stand-in (domain "KelvraHelper").

#include "Library/core/DomainError.h"

namespace kelvra {

class KelvraHelperError : public DomainError {
public:
    static KelvraHelperError noRootHelper()
    {
        return { 1, QStringLiteral("This Kelvra build has no root helper, so applications behind connections cannot be identified.") };
    }
    static KelvraHelperError noRootHelperToRemove() { return { 2, QStringLiteral("This Kelvra build has no root helper to remove.") }; }

private:
    KelvraHelperError(int code, QString description) : DomainError(QStringLiteral("KelvraHelper"), code, std::move(description)) {}
};

} // namespace kelvra
