/*
 * Takes the first usable root from the environment and appends the relative path; KELVRA_HOME is
 * used as it stands, without the absolute-path test that XDG_CONFIG_HOME must pass.
 */
#include "ApplicationLibrary/settings/LoginStartFolder.h"

#include <QDir>

namespace kelvra {

QString loginStartFolder(const QString& relative)
{
    QString root = qEnvironmentVariable("KELVRA_HOME");
    if (root.isEmpty()) {
        root = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (root.isEmpty() || !QDir::isAbsolutePath(root)) {
            root = QDir::homePath() + QStringLiteral("/.config");
        }
    }
    return root + QLatin1Char('/') + relative;
}

} // namespace kelvra
