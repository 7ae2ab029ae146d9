/*
 * Reads a whole file as UTF-8 or replaces its content; a write succeeds only when opening, writing
 * and setting the permissions all do.
 */
#include "standins/StandInFiles.h"

namespace kelvra::test {

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool writeText(const QString& path, const QString& text, QFile::Permissions permissions)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0 && file.setPermissions(permissions);
}

} // namespace kelvra::test
