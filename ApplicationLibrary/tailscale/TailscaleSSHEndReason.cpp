#include "ApplicationLibrary/tailscale/TailscaleSSHEndReason.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"

namespace kelvra {

QString TailscaleSSHEndReason::message() const
{
    // The texts come from the tables; the multi-argument arg() never reads a "%" inside the
    // inserted values as a further place holder.
    switch (kind) {
    case Kind::cleanExit:
        return KelvraBundleWords::standard(QStringLiteral("Session ended."));
    case Kind::exitWithCode:
        if (signal) {
            return KelvraBundleWords::standard(QStringLiteral("Session ended (exit %1, signal %2)."))
                .arg(QString::number(exitCode), *signal);
        }
        return KelvraBundleWords::standard(QStringLiteral("Session ended (exit %1).")).arg(QString::number(exitCode));
    case Kind::error:
        return KelvraBundleWords::standard(QStringLiteral("Connection failed: %1")).arg(errorMessage);
    }
    return {};
}

} // namespace kelvra
