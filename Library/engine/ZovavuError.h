#pragma once
// The error the tunnel engine reports: a domain error of domain "Zovavu" whose description
// is the engine's own message (shown to the user as it stands).

#include "Library/core/DomainError.h"

namespace kelvra {

class ZovavuError : public DomainError {
public:
    enum Code {
        invalidConfiguration = 1, // a configuration broke a rule of the check
        invalidJSON = 2,          // a configuration text is not JSON
        setupFailed = 3,          // the engine's directories could not be prepared
        invalidLocale = 4,        // a locale identifier the engine cannot read
        archiveFailed = 5,        // a report archive could not be written
        invalidLink = 6,          // an import link that cannot be used
    };

    ZovavuError(Code code, QString description)
        : DomainError(QStringLiteral("Zovavu"), code, std::move(description))
    {
    }
};

} // namespace kelvra
