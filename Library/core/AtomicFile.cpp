#include "Library/core/AtomicFile.h"

#include "Library/core/DomainError.h"

#include <QFile>
#include <QSaveFile>

namespace kelvra::AtomicFile {

void write(const QString& path, QByteArrayView data)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        throw DomainError(QStringLiteral("KelvraFiles"), 20, QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    }
    if (file.write(data.data(), data.size()) != data.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw DomainError(QStringLiteral("KelvraFiles"), 21, QStringLiteral("Cannot write %1: %2").arg(path, reason));
    }
    if (!file.commit()) {
        throw DomainError(QStringLiteral("KelvraFiles"), 22, QStringLiteral("Cannot replace %1: %2").arg(path, file.errorString()));
    }
}

QByteArray read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw DomainError(QStringLiteral("KelvraFiles"), 23, QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    }
    return file.readAll();
}

} // namespace kelvra::AtomicFile
