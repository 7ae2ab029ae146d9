/*
 * Lists installed desktop entries and known command-line programs, and turns a chosen file into a
 * filter rule. installedApplications() walks applicationDirectories() with one Scan that remembers
 * the ids and programs already met, so the order of the directories decides which duplicate
 * survives. Both inspections resolve the program first, judge the resolved file with
 * codeSignature(), start from newRule(), fill in names and paths, and validate last. resolved()
 * supplies the path form that de-duplication and rules rely on.
 */
#include "ApplicationLibrary/catalog/KelvraAppFilterCatalog.h"

#include "ApplicationLibrary/catalog/KelvraDesktopEntry.h"
#include "Library/core/FileError.h"
#include "Library/core/RegularFiles.h"
#include "Library/storage/KelvraAppFilterError.h"
#include "Library/storage/KelvraAppFilterProtection.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvra::KelvraAppFilterCatalog {
namespace {

using Kind = KelvraAppFilterRule::Kind;

// The macro only marks the text for translation and returns it unchanged; its context has to equal
// the one description() passes to translate(), or no translation is found.
const char* englishText(InspectionError::Case errorCase)
{
    switch (errorCase) {
    case InspectionError::Case::notAnApplication:
        return QT_TRANSLATE_NOOP("KelvraAppFilterCatalog", "Choose an application (.desktop)");
    case InspectionError::Case::notExecutable:
        return QT_TRANSLATE_NOOP("KelvraAppFilterCatalog", "Choose an executable program file");
    case InspectionError::Case::missingBundleIdentifier:
        return QT_TRANSLATE_NOOP("KelvraAppFilterCatalog", "This application's desktop entry names no program that can be found");
    case InspectionError::Case::interpreterScript:
        return QT_TRANSLATE_NOOP("KelvraAppFilterCatalog",
            "Choose the actual interpreter or executable, not a script. Linux attributes a script's connections to its interpreter.");
    }
    return "";
}

// The order matters: when several of these paths lead to one file, commonExecutables() keeps the
// earliest.
const QStringList kCommonExecutables {
    QStringLiteral("/usr/bin/curl"),
    QStringLiteral("/usr/bin/ssh"),
    QStringLiteral("/usr/bin/git"),
    QStringLiteral("/usr/bin/python3"),
    QStringLiteral("/opt/homebrew/bin/node"),
    QStringLiteral("/usr/local/bin/node"),
    QStringLiteral("/opt/homebrew/bin/wget"),
    QStringLiteral("/usr/local/bin/wget"),
    QStringLiteral("/opt/homebrew/bin/git"),
    QStringLiteral("/usr/local/bin/git"),
    QStringLiteral("/opt/homebrew/bin/python3"),
    QStringLiteral("/usr/local/bin/python3"),
};

// Empty when the user database has no entry or no home folder for this user. Without an absolute
// XDG_DATA_HOME, dataHome() is then empty too and the per-user folders are left out.
QString homeDirectory()
{
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir) {
        return QFile::decodeName(entry->pw_dir);
    }
    return {};
}

QString dataHome()
{
    const QString configured = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative value is ignored as if the variable were unset.
    if (QDir::isAbsolutePath(configured)) {
        return configured;
    }
    const QString home = homeDirectory();
    return home.isEmpty() ? QString() : home + QStringLiteral("/.local/share");
}

QStringList dataDirectories()
{
    QStringList directories;
    for (const QString& entry : qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(entry)) {
            directories.append(entry);
        }
    }
    // The defaults apply only when no absolute entry is left: "share:/opt/share" gives just
    // "/opt/share", while "share" alone gives both defaults.
    if (directories.isEmpty()) {
        directories = { QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share") };
    }
    return directories;
}

QString resolved(const QString& path)
{
    // canonicalFilePath() is empty for a missing file or a dangling link; the cleaned absolute
    // path then stands in, so that the result can still be compared.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isExecutable() && !info.isDir();
}

// Root-owned and writable by no one else.
bool isSystemOwned(const QString& path)
{
    struct stat status {};
    // stat() follows links, so the target's owner and mode count; a path that cannot be examined
    // counts as not system-owned.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && status.st_uid == 0
        && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Expects a path with its links resolved, since the prefix test looks only at the text. Each
// parent directory is tested as well, because whoever may write to a directory can replace what
// lies in it. For "/usr/bin/curl" the loop tests the file, "/usr/bin" and "/usr", and the last
// line tests "/".
bool isSystemFile(const QString& resolvedPath)
{
    if (!resolvedPath.startsWith(QLatin1String("/usr/")) && !resolvedPath.startsWith(QLatin1String("/opt/"))) {
        return false;
    }
    for (QString path = resolvedPath; path != QLatin1String("/"); path = QFileInfo(path).path()) {
        if (!isSystemOwned(path)) {
            return false;
        }
    }
    return isSystemOwned(QStringLiteral("/"));
}

// The desktop-file id of an entry: its path below an application directory with "/" turned
// into "-"; its file name when it lies in none of them.
QString desktopFileId(const QString& path)
{
    for (const QString& directory : applicationDirectories()) {
        // Both spellings of the directory are tried, as the entry's path may or may not run
        // through a link. Below "/usr/share/applications", "kde/foo.desktop" gives
        // "kde-foo.desktop".
        for (const QString& root : { QDir::cleanPath(directory), resolved(directory) }) {
            if (path.startsWith(root + QLatin1Char('/'))) {
                return path.mid(root.size() + 1).replace(QLatin1Char('/'), QLatin1Char('-'));
            }
        }
    }
    return QFileInfo(path).fileName();
}

// Collects entries over several directories. One Scan has to serve them all, because the two sets
// are what keeps a later directory from repeating an id or a program.
struct Scan {
    QSet<QString> seenIds;
    QSet<QString> seenPrograms;
    QList<KelvraAppFilterCandidate> found;

    void add(const QString& entryPath, const QString& id)
    {
        if (seenIds.contains(id)) {
            return;
        }
        // The id is taken before the entry is read, so a hidden or unreadable entry still masks
        // one with the same id in a later directory. A user's hidden copy thereby removes the
        // system-wide application from the list.
        seenIds.insert(id);
        const std::optional<KelvraDesktopEntry> entry = KelvraDesktopEntry::read(entryPath);
        if (!entry || entry->hidden || !entry->isApplication()) {
            return;
        }
        const QString file = resolved(entryPath);
        const std::optional<QString> program = entry->programPath();
        // An entry whose program cannot be found is identified by its own file; otherwise all such
        // entries would count as one program.
        const QString identity = program ? resolved(*program) : file;
        if (seenPrograms.contains(identity)) {
            return;
        }
        seenPrograms.insert(identity);
        found.append({ Kind::application, entry->name, file, id });
    }

    // Builds the id on the way down: the folder "kde" turns the prefix into "kde-", which matches
    // what desktopFileId() derives from the full path. A depth of 1 allows one level of
    // subfolders, which are scanned with 0 and descend no further.
    void scan(const QString& directory, const QString& idPrefix, int depth)
    {
        // Sorting by name makes the choice among entries for the same program independent of the
        // file system's own order.
        const QFileInfoList entries = QDir(directory).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& info : entries) {
            const QString name = info.fileName();
            if (name.startsWith(QLatin1Char('.'))) {
                continue;
            }
            if (name.endsWith(QLatin1String(".desktop"))) {
                add(info.absoluteFilePath(), idPrefix + name);
            } else if (depth >= 1 && info.isDir()) {
                scan(info.absoluteFilePath(), idPrefix + name + QLatin1Char('-'), depth - 1);
            }
        }
    }
};

// An icon value is either an absolute image path or a theme name; a name the theme lacks falls
// back to the generic program icon.
QIcon iconNamed(const QString& name)
{
    if (QDir::isAbsolutePath(name)) {
        return QIcon(name);
    }
    return QIcon::fromTheme(name, QIcon::fromTheme(QStringLiteral("application-x-executable")));
}

QIcon desktopEntryIcon(const QString& path)
{
    const std::optional<KelvraDesktopEntry> entry = KelvraDesktopEntry::read(path);
    return entry && !entry->icon.isEmpty() ? iconNamed(entry->icon) : QIcon::fromTheme(QStringLiteral("application-x-executable"));
}

QIcon fileIcon(const QString& path)
{
    if (path.endsWith(QLatin1String(".desktop"))) {
        return desktopEntryIcon(path);
    }
    return QIcon::fromTheme(QFileInfo(path).isDir() ? QStringLiteral("folder") : QStringLiteral("application-x-executable"));
}

// Reads at most two bytes of the program with its links resolved.
bool startsWithShebang(const QString& path)
{
    // A program is a regular file; a pipe under the name would never answer.
    QFile file;
    if (!RegularFiles::openRegularFile(file, resolved(path))) {
        throw FileError::cannotRead(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    // A file shorter than two bytes returns fewer and compares unequal, so an empty file is not
    // taken for a script.
    return file.read(2) == "#!";
}

// Fills what both kinds of rule share. The caller still has to set the name and the paths before
// it calls validate().
KelvraAppFilterRule newRule(Kind kind, KelvraAppFilterAction action, const KelvraCodeSignature& signature)
{
    KelvraAppFilterRule rule;
    rule.id = QUuid::createUuid();
    rule.kind = kind;
    rule.teamIdentifier = signature.teamIdentifier;
    rule.signatureTrusted = signature.isTrusted();
    // Depends on signatureTrusted, so it has to be set after it: an anchored signature that is not
    // trusted does not count.
    rule.appleSigned = signature.appleAnchored && rule.signatureTrusted;
    rule.action = action;
    rule.createdAt = QDateTime::currentDateTimeUtc();
    return rule;
}

} // namespace

// The base class keeps the untranslated text, while description() starts again from m_case and so
// follows a later change of language.
InspectionError::InspectionError(Case errorCase) : Error(QString::fromLatin1(englishText(errorCase))), m_case(errorCase) {}

QString InspectionError::description() const { return QCoreApplication::translate("KelvraAppFilterCatalog", englishText(m_case)); }

QStringList applicationDirectories()
{
    QStringList directories;
    const QString home = dataHome();
    if (!home.isEmpty()) {
        directories.append(home + QStringLiteral("/applications"));
    }
    for (const QString& data : dataDirectories()) {
        // Cleaning drops a trailing slash, so that the textual comparison with the flatpak folders
        // below recognises the same directory.
        directories.append(QDir::cleanPath(data) + QStringLiteral("/applications"));
    }
    QStringList flatpak;
    if (!home.isEmpty()) {
        flatpak.append(home + QStringLiteral("/flatpak/exports/share/applications"));
    }
    flatpak.append(QStringLiteral("/var/lib/flatpak/exports/share/applications"));
    for (const QString& directory : flatpak) {
        if (!directories.contains(directory)) {
            directories.append(directory);
        }
    }
    return directories;
}

QList<KelvraAppFilterCandidate> installedApplications()
{
    Scan scan;
    for (const QString& directory : applicationDirectories()) {
        scan.scan(directory, QString(), 1);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The sort is stable, so applications with equal names stay in the order in which the scan
    // found them.
    std::stable_sort(scan.found.begin(), scan.found.end(), [&collator](const auto& a, const auto& b) {
        return collator.compare(a.displayName, b.displayName) < 0;
    });
    return scan.found;
}

QList<KelvraAppFilterCandidate> commonExecutables()
{
    QList<KelvraAppFilterCandidate> candidates;
    QSet<QString> seen;
    for (const QString& path : kCommonExecutables) {
        if (!isExecutableFile(path)) {
            continue;
        }
        const QString target = resolved(path);
        if (seen.contains(target)) {
            continue;
        }
        seen.insert(target);
        // Duplicates are detected by the resolved file, but the candidate keeps the listed path:
        // if "/usr/local/bin/git" links to "/usr/bin/git", only the latter, listed earlier,
        // appears.
        candidates.append({ Kind::executable, QFileInfo(path).fileName(), path, std::nullopt });
    }
    return candidates;
}

KelvraAppFilterRule inspectApplication(const QString& path, KelvraAppFilterAction action)
{
    const QString file = resolved(path);
    // The suffix is tested after links are resolved, so the target's name counts and not the
    // link's.
    if (QFileInfo(file).suffix() != QLatin1String("desktop")) {
        throw InspectionError(InspectionError::Case::notAnApplication);
    }
    const std::optional<KelvraDesktopEntry> entry = KelvraDesktopEntry::read(file);
    const std::optional<QString> program = entry && entry->isApplication() ? entry->programPath() : std::nullopt;
    // The id comes from the path as chosen, links unresolved. A link's target may lie outside the
    // application directories, and its id would then shrink to the bare file name.
    const QString id = desktopFileId(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (!program || id.isEmpty()) {
        throw InspectionError(InspectionError::Case::missingBundleIdentifier);
    }
    const QStringList paths = resolvedExecutablePaths(*program);
    // The signature is that of the resolved file, whereas executablePath below keeps the path the
    // entry led to.
    KelvraAppFilterRule rule = newRule(Kind::application, action, codeSignature(paths.first()));
    rule.displayName = entry->name;
    rule.bundleIdentifier = id;
    rule.bundlePath = file;
    rule.executablePath = *program;
    rule.resolvedExecutablePaths = paths;
    rule.validate();
    return rule;
}

KelvraAppFilterRule inspectExecutable(const QString& path, KelvraAppFilterAction action)
{
    // Makes the path absolute but keeps its links, so the rule shows the name that was chosen; the
    // link targets go into resolvedExecutablePaths.
    const QString standardized = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QFileInfo info(standardized);
    if (!info.exists() || !info.isExecutable() || info.isDir()) {
        throw InspectionError(InspectionError::Case::notExecutable);
    }
    if (startsWithShebang(standardized)) {
        throw InspectionError(InspectionError::Case::interpreterScript);
    }
    const QStringList paths = resolvedExecutablePaths(standardized);
    const KelvraCodeSignature signature = codeSignature(paths.first());
    // Tests the resolved file and the chosen path, so a protected program is refused through a
    // link as well as under its own name.
    if (std::any_of(paths.begin(), paths.end(), KelvraAppFilterProtection::isProtectedExecutable)
        || KelvraAppFilterProtection::isProtectedExecutable(standardized)) {
        throw KelvraAppFilterError(KelvraAppFilterError::Case::protectedComponent);
    }
    KelvraAppFilterRule rule = newRule(Kind::executable, action, signature);
    rule.displayName = info.fileName();
    rule.executablePath = standardized;
    rule.resolvedExecutablePaths = paths;
    rule.validate();
    return rule;
}

QStringList resolvedExecutablePaths(const QString& path)
{
    // Developer-tool shims and framework interpreters, which other systems report under
    // further paths, do not exist here: the resolved file is the one path.
    return { resolved(path) };
}

KelvraCodeSignature codeSignature(const QString& path)
{
    struct stat status {};
    // lstat() also succeeds on a dangling link; the empty canonical path below catches that case
    // and gives unknown() too.
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        return KelvraCodeSignature::unknown();
    }
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty()) {
        return KelvraCodeSignature::unknown();
    }
    KelvraCodeSignature signature;
    // Exactly one of the two flags ends up true: a root-owned "/usr/bin/curl" is anchored, a
    // program in a home folder has validationFailed set.
    signature.validationFailed = !isSystemFile(target);
    signature.appleAnchored = !signature.validationFailed;
    return signature;
}

QIcon icon(const KelvraAppFilterRule& rule)
{
    if (rule.bundlePath) {
        return fileIcon(*rule.bundlePath);
    }
    if (!rule.resolvedExecutablePaths.isEmpty()) {
        return fileIcon(rule.resolvedExecutablePaths.first());
    }
    // "/" is a directory, so a rule without any path gets the folder icon.
    return fileIcon(QStringLiteral("/"));
}

QIcon candidateIcon(const KelvraAppFilterCandidate& candidate) { return fileIcon(candidate.path); }

QString displayName(const QString& path)
{
    if (path.endsWith(QLatin1String(".desktop"))) {
        // An entry that cannot be read or has an empty name falls through to the file name.
        if (const std::optional<KelvraDesktopEntry> entry = KelvraDesktopEntry::read(path); entry && !entry->name.isEmpty()) {
            return entry->name;
        }
    }
    return QFileInfo(path).fileName();
}

} // namespace kelvra::KelvraAppFilterCatalog
