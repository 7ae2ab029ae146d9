/*
 * Measures and empties folders with std::filesystem, converting between QString and native paths
 * on the way in and out. The functions differ in how they treat a failure below the folder:
 * allocatedSize and clearDirectory stop and throw, while visibleFileSize and clearExcept pass over
 * the entry. Comparisons of places use canonical paths, so two spellings of one folder match. The
 * status reader and the remover are parameters, with lstat and remove_all behind their defaults.
 */
#include "ApplicationLibrary/settings/SettingsDirectories.h"

#include "Library/core/DomainError.h"

#include <QFile>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace kelvra::SettingsDirectories {

namespace fs = std::filesystem;

namespace {

// Goes through encodeName so that the path carries the bytes Qt itself uses for file names; toText
// is the reverse.
fs::path toPath(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

QString toText(const fs::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.string())); }

DomainError fileError(const QString& what, const fs::path& path, const std::error_code& error)
{
    return DomainError(QStringLiteral("KelvraFiles"), error.value(),
        what + QStringLiteral(" ") + toText(path) + QStringLiteral(": ") + QString::fromStdString(error.message()));
}

// Works only for a path that exists: fs::canonical resolves its links and dot components on disk,
// and a failure gives no path.
std::optional<fs::path> canonical(const QString& path)
{
    std::error_code error;
    fs::path result = fs::canonical(toPath(path), error);
    if (error) {
        return std::nullopt;
    }
    return result;
}

bool isHidden(const fs::path& path) { return path.filename().string().starts_with('.'); }

// The entries directly inside `path` in name order, so a removal stops at the same place
// every time; none when it is no directory.
std::vector<fs::path> entriesOf(const fs::path& directory)
{
    std::vector<fs::path> entries;
    std::error_code error;
    fs::directory_iterator it(directory, error);
    if (error) {
        throw fileError(QStringLiteral("Cannot list"), directory, error);
    }
    for (const fs::directory_entry& entry : it) {
        entries.push_back(entry.path());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

} // namespace

bool readStatus(const QString& path, struct stat& status) { return ::lstat(QFile::encodeName(path).constData(), &status) == 0; }

void removeEntry(const QString& path)
{
    std::error_code error;
    // remove_all removes a link itself and never descends through one.
    fs::remove_all(toPath(path), error);
    if (error) {
        throw fileError(QStringLiteral("Cannot remove"), toPath(path), error);
    }
}

std::optional<qint64> allocatedSize(const QString& path, const StatusReader& read)
{
    std::error_code error;
    // Without follow_directory_symlink the iterator reports a link to a directory but does not
    // descend into it.
    fs::recursive_directory_iterator it(toPath(path), fs::directory_options::none, error);
    if (error) {
        return std::nullopt;
    }
    qint64 total = 0;
    for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error) {
            break;
        }
        struct stat status {};
        if (!read(toText(it->path()), status)) {
            // The reason in the message comes from errno, so a StatusReader passed in must leave
            // errno set when it returns false.
            throw fileError(QStringLiteral("Cannot read"), it->path(), std::error_code(errno, std::generic_category()));
        }
        // st_blocks counts units of 512 bytes, so an entry with 8 blocks adds 4096. Directories
        // below `path` add their own blocks as well; `path` itself is not visited and adds
        // nothing.
        total += qint64(status.st_blocks) * 512;
    }
    if (error) {
        throw fileError(QStringLiteral("Cannot list"), path.isEmpty() ? fs::path() : toPath(path), error);
    }
    return total;
}

qint64 visibleFileSize(const QString& path, const QString& skipped)
{
    // A `skipped` folder that does not exist gives no path here, and then nothing is left out on
    // its account.
    const std::optional<fs::path> skippedPath = skipped.isEmpty() ? std::nullopt : canonical(skipped);
    std::error_code error;
    fs::recursive_directory_iterator it(toPath(path), fs::directory_options::skip_permission_denied, error);
    if (error) {
        return 0;
    }
    qint64 total = 0;
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::directory_entry& entry = *it;
        std::error_code entryError;
        const bool directory = entry.is_directory(entryError) && !entry.is_symlink(entryError);
        if (isHidden(entry.path()) || (directory && skippedPath && fs::equivalent(entry.path(), *skippedPath, entryError))) {
            if (directory) {
                // The `continue` below still runs the loop's increment, which would descend into
                // this directory unless recursion is cancelled first.
                it.disable_recursion_pending();
            }
            continue;
        }
        if (entry.is_regular_file(entryError) && !entry.is_symlink(entryError)) {
            const std::uintmax_t size = entry.file_size(entryError);
            if (!entryError) {
                total += qint64(size);
            }
        }
    }
    return total;
}

void clearDirectory(const QString& path, const Remover& remove)
{
    std::error_code error;
    // Returns early for a missing directory because entriesOf would throw for it.
    if (!fs::exists(fs::symlink_status(toPath(path), error))) {
        return;
    }
    for (const fs::path& entry : entriesOf(toPath(path))) {
        remove(toText(entry));
    }
}

void clearExcept(const QString& path, const QString& kept, const Remover& remove)
{
    std::vector<fs::path> entries;
    try {
        entries = entriesOf(toPath(path));
    } catch (const DomainError&) {
        return;
    }
    for (const fs::path& entry : entries) {
        // The entry is the outer path here: with `kept` at /w/a/b, the entry /w/a stays whole and
        // /w/c is removed.
        if (liesInside(kept, toText(entry))) {
            continue;
        }
        // Only a DomainError is passed over, so a Remover has to report its failures as one for
        // the loop to go on.
        try {
            remove(toText(entry));
        } catch (const DomainError&) {
        }
    }
}

bool liesInside(const QString& inner, const QString& outer)
{
    const std::optional<fs::path> in = canonical(inner);
    const std::optional<fs::path> out = canonical(outer);
    if (!in || !out) {
        return false;
    }
    // Compares whole components, not characters: /a/bc is not inside /a/b because "bc" differs
    // from "b", while /a/b/c is, since all of /a/b has matched by then. Equal paths also give
    // true.
    auto a = out->begin();
    auto b = in->begin();
    for (; a != out->end(); ++a, ++b) {
        if (b == in->end() || *a != *b) {
            return false;
        }
    }
    return true;
}

} // namespace kelvra::SettingsDirectories
