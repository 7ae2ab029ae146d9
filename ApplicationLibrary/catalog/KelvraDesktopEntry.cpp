/*
 * Reads a .desktop file into an entry and resolves its Exec line to an executable file on disk.
 * read gathers the raw keys of the [Desktop Entry] group in a hash and undoes the value escapes
 * while filling the fields. programPath then undoes the quoting of the already unescaped exec, so
 * the two layers come off in that order. isApplication does not look at hidden, so a caller that
 * wants deleted entries left out has to test that field itself.
 */
#include "ApplicationLibrary/catalog/KelvraDesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QStandardPaths>
#include <QStringList>

namespace kelvra {
namespace {

// Desktop files are small; anything much larger is not one.
constexpr qint64 kMaximumSize = 1024 * 1024;

// The general value escapes: \s \n \t \r \\.
QString unescapeValue(const QString& value)
{
    QString result;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            result.append(c);
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's': result.append(QLatin1Char(' ')); break;
        case 'n': result.append(QLatin1Char('\n')); break;
        case 't': result.append(QLatin1Char('\t')); break;
        case 'r': result.append(QLatin1Char('\r')); break;
        // Handles the escaped backslash, and for an unlisted escape drops the backslash and keeps
        // the character: \q becomes q.
        default: result.append(next); break;
        }
    }
    return result;
}

// The Exec line's arguments: split at blanks outside double quotes; inside quotes a
// backslash takes the next character literally.
QStringList execArguments(const QString& exec)
{
    QStringList arguments;
    QString current;
    bool quoted = false;
    // Kept apart from current being empty so that a quoted empty argument survives: a "" b gives
    // three arguments, the second one empty.
    bool inArgument = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            // The value escapes are gone by now: "a\\"b" in the file arrives here as "a\"b" and
            // gives the single argument a"b.
            if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                current.append(exec[++i]);
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                current.append(c);
            }
        } else if (c == QLatin1Char('"')) {
            // A quote does not start a new argument, so a"b c"d stays one argument, ab cd.
            quoted = true;
            inArgument = true;
        } else if (c.isSpace()) {
            if (inArgument) {
                arguments.append(current);
                current.clear();
                inArgument = false;
            }
        } else {
            current.append(c);
            inArgument = true;
        }
    }
    // The last argument has no blank behind it to close it; text after an unclosed quote is also
    // kept here.
    if (inArgument) {
        arguments.append(current);
    }
    return arguments;
}

std::optional<QString> executableFile(const QString& path)
{
    const QFileInfo info(path);
    // The file checks follow symbolic links, while absoluteFilePath and cleanPath only work on the
    // text, so a link keeps its own path.
    return info.isFile() && info.isExecutable() ? std::optional(QDir::cleanPath(info.absoluteFilePath())) : std::nullopt;
}

} // namespace

std::optional<KelvraDesktopEntry> KelvraDesktopEntry::read(const QString& path)
{
    QFile file(path);
    // The size is tested before readAll so that an oversized file is never loaded; exactly 1 MiB
    // still passes.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaximumSize) {
        return std::nullopt;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    bool inGroup = false;
    bool found = false;
    QHash<QString, QString> values;
    for (const QString& rawLine : lines) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header switches collecting off, so the Name and Exec of an action
            // group do not mix with the entry's own.
            inGroup = line == QLatin1String("[Desktop Entry]");
            found = found || inGroup;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Skips lines without an equals sign and lines with nothing before it.
        if (inGroup && equals > 0) {
            // The first occurrence of a key counts.
            const QString key = line.left(equals).trimmed();
            if (!values.contains(key)) {
                values.insert(key, line.mid(equals + 1).trimmed());
            }
        }
    }
    if (!found) {
        return std::nullopt;
    }
    KelvraDesktopEntry entry;
    const QString locale = QLocale().name();
    // From the most specific key to the plain one: for de_DE that is Name[de_DE], Name[de], Name.
    // A key that is present but empty still ends the search.
    for (const QString& key : { QStringLiteral("Name[%1]").arg(locale), QStringLiteral("Name[%1]").arg(locale.section(QLatin1Char('_'), 0, 0)),
             QStringLiteral("Name") }) {
        if (values.contains(key)) {
            entry.name = unescapeValue(values.value(key));
            break;
        }
    }
    entry.type = unescapeValue(values.value(QStringLiteral("Type")));
    entry.exec = unescapeValue(values.value(QStringLiteral("Exec")));
    entry.icon = unescapeValue(values.value(QStringLiteral("Icon")));
    entry.hidden = values.value(QStringLiteral("Hidden")) == QLatin1String("true");
    return entry;
}

bool KelvraDesktopEntry::isApplication() const { return type == QLatin1String("Application") && !name.trimmed().isEmpty(); }

std::optional<QString> KelvraDesktopEntry::programPath() const
{
    QStringList arguments = execArguments(exec);
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("env")) {
        arguments.removeFirst();
        // Options and assignments are dropped up to the first other word: env -i LANG=C app %U
        // leaves app %U.
        while (!arguments.isEmpty() && (arguments.first().contains(QLatin1Char('=')) || arguments.first().startsWith(QLatin1Char('-')))) {
            arguments.removeFirst();
        }
    }
    if (arguments.isEmpty() || arguments.first().isEmpty()) {
        return std::nullopt;
    }
    const QString program = arguments.first();
    if (program.contains(QLatin1Char('/'))) {
        // A relative path with a slash is refused, as the entry gives no directory to resolve it
        // against.
        return QDir::isAbsolutePath(program) ? executableFile(program) : std::nullopt;
    }
    const QString found = QStandardPaths::findExecutable(program);
    return found.isEmpty() ? std::nullopt : executableFile(found);
}

} // namespace kelvra
