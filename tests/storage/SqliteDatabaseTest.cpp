#include "Library/core/DomainError.h"
#include "Library/core/FilePath.h"
#include "Library/storage/SqliteDatabase.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kelvra;

namespace {

qsizetype openDescriptors() { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size(); }

} // namespace

// Every reader of a preference asks the shared database again after a failure, so a
// damaged file must cost an error each time, not an open connection each time.
TEST(SqliteDatabase, ADamagedFileIsRefusedWithoutKeepingItOpen)
{
    QFile file(FilePath::sharedDirectory() + QStringLiteral("/kelvra.db"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(8192, 'x'));
    file.close();

    EXPECT_THROW(SqliteDatabase::shared().query("SELECT 1"), DomainError);
    const qsizetype before = openDescriptors();
    for (int attempt = 0; attempt < 20; ++attempt) {
        EXPECT_THROW(SqliteDatabase::shared().query("SELECT 1"), DomainError);
    }
    EXPECT_EQ(openDescriptors(), before);
}
