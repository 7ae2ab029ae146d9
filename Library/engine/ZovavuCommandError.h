#pragma once
// Errors of the engine's command server and service (domain "Zovavu", codes from 100, so
// they never clash with the configuration check's codes).

#include "Library/core/DomainError.h"

namespace kelvra {

class ZovavuCommandError : public DomainError {
public:
    enum Code {
        notRunning = 101,     // no command server, or no service running
        notFound = 102,       // a group, outbound, connection or mode that does not exist
        notSelectable = 103,  // a group whose selection the user cannot change
        unsupported = 104,    // something this engine cannot do
        invalidArgument = 105,
    };

    ZovavuCommandError(Code code, QString description)
        : DomainError(QStringLiteral("Zovavu"), code, std::move(description))
    {
    }

    static ZovavuCommandError serverNotRunning()
    {
        return ZovavuCommandError(notRunning, QStringLiteral("The engine's command server is not running."));
    }
    static ZovavuCommandError serviceNotRunning()
    {
        return ZovavuCommandError(notRunning, QStringLiteral("The engine service is not running."));
    }
};

} // namespace kelvra
