#include "ApplicationLibrary/tailscale/TailscaleSSHEndReason.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"

#include <QGuiApplication>

namespace kelvra {
namespace {

// The peer's texts are mostly English: in a right-to-left sentence they keep their own
// order (a closing full stop stays at their end) when isolated from it.
QString inserted(const QString& text)
{
    return QGuiApplication::isRightToLeft() ? QChar(0x2068) + text + QChar(0x2069) : text;
}

} // namespace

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
                .arg(QString::number(exitCode), inserted(*signal));
        }
        return KelvraBundleWords::standard(QStringLiteral("Session ended (exit %1).")).arg(QString::number(exitCode));
    case Kind::error:
        return KelvraBundleWords::standard(QStringLiteral("Connection failed: %1")).arg(inserted(errorMessage));
    }
    return {};
}

} // namespace kelvra
