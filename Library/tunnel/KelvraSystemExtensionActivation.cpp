/*
 * Checks whether the tunnel service program can be started and turns each obstacle into a Failure
 * with its own code and text. ensureActive tests the install folder first, then asks
 * ExtensionProcess for the program, and only when none is found looks at KELVRA_SYSTEM_BIN to pick
 * the error. It starts nothing itself.
 */
#include "Library/tunnel/KelvraSystemExtensionActivation.h"

#include "Library/core/InstallLocation.h"
#include "Library/tunnel/ExtensionProcess.h"

#include <QFileInfo>

namespace kelvra {

KelvraSystemExtensionActivation::Failure::Failure(Code code, QString description)
    : DomainError(QStringLiteral("KelvraSystemExtension"), code, std::move(description))
{
}

KelvraSystemExtensionActivation::Failure KelvraSystemExtensionActivation::Failure::notInInstallFolder(const QString& installFolder)
{
    return Failure(notInApplications, QStringLiteral("Kelvra does not run from its install folder %1.").arg(installFolder));
}

KelvraSystemExtensionActivation::Failure KelvraSystemExtensionActivation::Failure::approvalIsPending()
{
    return Failure(approvalPending, QStringLiteral("The tunnel service is waiting to be allowed."));
}

KelvraSystemExtensionActivation::Failure KelvraSystemExtensionActivation::Failure::restartIsRequired()
{
    return Failure(rebootRequired, QStringLiteral("The tunnel service is enabled after a restart."));
}

KelvraSystemExtensionActivation::Failure KelvraSystemExtensionActivation::Failure::programNotFound(const QString& configuredPath)
{
    // An empty path means the variable is unset or empty, so the text suggests setting it.
    // Otherwise the text names the configured path, which is what the user has to correct.
    if (configuredPath.isEmpty()) {
        return Failure(notFound,
            QStringLiteral("The tunnel service kelvra-system was not found beside Kelvra. Set KELVRA_SYSTEM_BIN to its path."));
    }
    return Failure(notFound, QStringLiteral("There is no tunnel service program at %1 (KELVRA_SYSTEM_BIN).").arg(configuredPath));
}

KelvraSystemExtensionActivation::Failure KelvraSystemExtensionActivation::Failure::programNotExecutable(const QString& path)
{
    return Failure(notExecutable, QStringLiteral("The tunnel service program %1 cannot be run.").arg(path));
}

QCoro::Task<void> KelvraSystemExtensionActivation::ensureActive()
{
    // Comes before the lookup, so a copy run from the wrong folder fails even if its service
    // program could be found.
    if (InstallLocation::isOutsideRequiredDirectory()) {
        throw Failure::notInInstallFolder(InstallLocation::requiredDirectory());
    }
    if (!ExtensionProcess::executablePath().isEmpty()) {
        co_return;
    }
    // The lookup only says "none"; tell a file that is there but cannot run from a missing one,
    // because the user fixes them differently.
    const QString configured = qEnvironmentVariable("KELVRA_SYSTEM_BIN");
    // An existing file that the lookup did not accept is reported as not executable. A directory
    // or a path with nothing there fails isFile and is reported as not found, with that path in
    // the text.
    if (!configured.isEmpty() && QFileInfo(configured).isFile()) {
        throw Failure::programNotExecutable(configured);
    }
    throw Failure::programNotFound(configured);
}

} // namespace kelvra
