#pragma once
// Activation of the tunnel service. On this platform the tunnel service is the kelvra-system
// program that ExtensionProcess starts, so "active" means it can be found and run: there is
// no approval by the user and no restart, and no settings page where either would happen.

#include "Library/core/DomainError.h"

#include <QCoroTask>

namespace kelvra {

class KelvraSystemExtensionActivation {
public:
    KelvraSystemExtensionActivation() = delete;

    class Failure : public DomainError {
    public:
        enum Code {
            notInApplications = 1, // the program does not run from the configured install folder
            approvalPending = 2,   // the user has not allowed the service yet (never raised here)
            rebootRequired = 3,    // the system completes the activation after a restart (never raised here)
            notFound = 4,          // no kelvra-system program where it is looked for
            notExecutable = 5,     // the configured kelvra-system is a file that cannot be run
        };

        static Failure notInInstallFolder(const QString& installFolder);
        static Failure approvalIsPending();
        static Failure restartIsRequired();
        static Failure programNotFound(const QString& configuredPath);
        static Failure programNotExecutable(const QString& path);

        Code failureCode() const { return Code(code()); }

    private:
        Failure(Code code, QString description);
    };

    // Returns when the tunnel service can be started; throws Failure otherwise.
    static QCoro::Task<void> ensureActive();
};

} // namespace kelvra
