/*
 * Points the API and rule-set addresses at the fixture server, moves secrets into memory, and
 * gives the tests small file helpers.
 */
#include "tests/catalog/CatalogServiceTestSupport.h"

#include "Library/core/FilePath.h"
#include "Library/storage/SecretStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kelvra::test {

CatalogServiceFixture::CatalogServiceFixture()
{
    qputenv("KELVRA_API_BASE", server.baseUrl().toString().toUtf8());
    qputenv("KELVRA_RULESET_BASE", server.baseUrl().toString().toUtf8() + "/sets/");
    SecretStore::useInMemoryBackend();
}

QString sharedFile(const QString& relativePath) { return FilePath::sharedDirectory() + QLatin1Char('/') + relativePath; }

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // An unreadable file looks like an empty one, so callers that care must check existence
        // separately.
        return {};
    }
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A short write also ends the process, before a test can run on partial data.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
}

} // namespace kelvra::test
