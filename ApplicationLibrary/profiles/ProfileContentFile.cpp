/*
 * Derives the file name, relative path and full path from the profile id alone, and writes the
 * text once the directory is known to exist. No path is cached; directory() asks for the shared
 * directory on each call.
 */
#include "ApplicationLibrary/profiles/ProfileContentFile.h"

#include "Library/core/AtomicFile.h"
#include "Library/core/DomainError.h"
#include "Library/core/FilePath.h"

#include <QDir>
#include <QFileInfo>

namespace kelvra {

QString ProfileContentFile::directoryName() { return QStringLiteral("configs"); }

QString ProfileContentFile::directory() { return FilePath::sharedDirectory() + QLatin1Char('/') + directoryName(); }

QString ProfileContentFile::fileName() const { return QStringLiteral("config_%1.json").arg(profileID); }

// Spells out directoryName() and fileName() in one literal. Change all three together, as
// holdsOwnContent() compares stored paths with this text.
QString ProfileContentFile::relativePath() const { return QStringLiteral("configs/config_%1.json").arg(profileID); }

QString ProfileContentFile::path() const { return directory() + QLatin1Char('/') + fileName(); }

void writeProfileContent(const QString& directory, const QString& text, const QString& file)
{
    if (!QDir().mkpath(directory) || !QFileInfo(directory).isDir()) {
        throw DomainError(QStringLiteral("KelvraFiles"), 1, QStringLiteral("Cannot create the directory %1.").arg(directory));
    }
    AtomicFile::write(file, text.toUtf8());
}

bool ProfileContentFile::holdsOwnContent(const Profile& profile)
{
    // The id is tested before it is dereferenced, so a profile without one gives false. The
    // comparison is textual: for id 12 an absolute path to the same file does not match.
    return profile.id && profile.type == ProfileType::local && profile.path == ProfileContentFile { *profile.id }.relativePath();
}

} // namespace kelvra
