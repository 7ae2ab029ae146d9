/*
 * Manages a program's autostart entry, a .desktop file named after the id in the autostart folder.
 * write builds the whole text, with the command quoted by execValue, and replaces the file only
 * when its content differs. isEnabled reads the same file back, and remove deletes it. Failures to
 * create the folder or delete the file are thrown as FileError.
 */
#include "ApplicationLibrary/settings/AutostartEntry.h"

#include "ApplicationLibrary/settings/LoginStartError.h"
#include "ApplicationLibrary/settings/LoginStartFolder.h"
#include "Library/core/AtomicFile.h"
#include "Library/core/FileError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace kelvra::AutostartEntry {

namespace {

// One argument as Exec quotes it: in double quotes, '"', '`', '$' and '\' escaped, '%'
// doubled (field codes), and then the string escape of the file's format for '\'.
QString quoted(const QString& argument)
{
    QString escaped;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
            escaped += QLatin1Char('\\');
        }
        escaped += c;
    }
    escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // Must follow the loop, so that the backslashes added there are doubled too: a dollar sign
    // ends up behind two backslashes, and a single backslash becomes four.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

QString directory() { return loginStartFolder(QStringLiteral("autostart")); }

QString path(const QString& id) { return directory() + QLatin1Char('/') + id + QStringLiteral(".desktop"); }

bool isEnabled(const QString& id)
{
    QFile file(path(id));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return false;
    }
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Only keys of the main group count; a Hidden key under another heading is ignored. An
            // entry without Hidden is enabled, and a missing or unreadable file is not.
            inEntry = line == QLatin1String("[Desktop Entry]");
        } else if (inEntry && line.section(QLatin1Char('='), 0, 0).trimmed() == QLatin1String("Hidden")) {
            if (line.section(QLatin1Char('='), 1).trimmed() == QLatin1String("true")) {
                return false;
            }
        }
    }
    return true;
}

QString execValue(const QStringList& command)
{
    // A word of plain characters needs no quotes; the program is quoted all the same.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:=+@,-]+$"));
    QStringList arguments;
    for (const QString& argument : command) {
        LoginStartError::refuseControlCharacters(argument);
        // An empty list means this is the program itself. For example, /bin/x, -a and "b c" give
        // "/bin/x" -a "b c". An empty argument fails the pattern and is written as a pair of
        // quotes, so it is not lost.
        arguments.append(arguments.isEmpty() || !plain.match(argument).hasMatch() ? quoted(argument) : argument);
    }
    return arguments.join(QLatin1Char(' '));
}

void write(const QString& id, const QString& name, const QStringList& command)
{
    // The command and name are checked before the folder is created, so refused input leaves the
    // disk untouched.
    const QString exec = execValue(command);
    LoginStartError::refuseControlCharacters(name);
    const QString folder = directory();
    if (!QDir().mkpath(folder)) {
        throw FileError::cannotCreateDirectory(folder);
    }
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + name
        + QStringLiteral("\nIcon=com.holvrenta.kelvra\nExec=") + exec + QStringLiteral("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    QFile current(path(id));
    if (current.open(QIODevice::ReadOnly) && current.readAll() == entry.toUtf8()) {
        return;
    }
    current.close();
    // An autostart entry is the desktop's file, with the permissions its others have.
    AtomicFile::write(path(id), entry.toUtf8(), AtomicFile::Access::userDefault);
}

void remove(const QString& id)
{
    const QString file = path(id);
    // exists follows links and is false for a dangling one, so links are tested separately. A
    // missing file counts as removed.
    if (QFileInfo::exists(file) || QFileInfo(file).isSymLink()) {
        if (!QFile::remove(file)) {
            throw FileError::cannotRemove(file);
        }
    }
}

} // namespace kelvra::AutostartEntry
