#include "Library/storage/Profile.h"

#include "Library/core/AtomicFile.h"
#include "Library/core/BlockingIO.h"
#include "Library/core/DomainError.h"
#include "Library/core/FilePath.h"

#include <QDir>
#include <QFileInfo>

namespace kelvra {

QString Profile::contentPath() const
{
    const QString root = type == ProfileType::iCloud ? FilePath::iCloudDirectory() : FilePath::sharedDirectory();
    const QString full = QDir::cleanPath(root + QLatin1Char('/') + path);
    // A stored path is data; it must not name a file outside the profile's directory.
    if (path.isEmpty() || QDir::isAbsolutePath(path) || !full.startsWith(root + QLatin1Char('/'))) {
        throw DomainError(QStringLiteral("KelvraProfiles"), 1, QStringLiteral("The profile's content path is not valid."));
    }
    return full;
}

QString Profile::read() const
{
    return QString::fromUtf8(AtomicFile::read(contentPath()));
}

void Profile::write(const QString& content) const
{
    const QString target = contentPath();
    QDir().mkpath(QFileInfo(target).absolutePath());
    AtomicFile::write(target, content.toUtf8());
}

QCoro::Task<QString> Profile::readAsync() const
{
    auto work = [self = *this] { return self.read(); };
    co_return co_await BlockingIO::run(std::move(work));
}

QCoro::Task<void> Profile::writeAsync(QString content) const
{
    auto work = [self = *this, content] { self.write(content); };
    co_await BlockingIO::run(std::move(work));
}

} // namespace kelvra
