// Crash reports: a fatal signal leaves a report folder with its metadata and stack, and the
// process still dies of the signal.

#include "Library/core/NativeCrashReporter.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace kelvra {
namespace {

// The Hidden filter matters because a report folder's name can begin with a dot, as ".._oddname-"
// does below. Without it entryList would skip that folder and the count would be 0.
QStringList reportFolders(const QString& base)
{
    return QDir(NativeCrashReporter::reportsDirectory(base)).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

TEST(NativeCrashReporterTest, AFatalSignalWritesAReportAndStillEndsTheProcess)
{
    // The fast style forks the running test without starting the binary again, so the child writes
    // into the very directory that base created. A re-executed child would make a temporary
    // directory of its own, and the parent would find no report in base.
    GTEST_FLAG_SET(death_test_style, "fast");
    struct Case {
        int signal;
        const char* name;
    };
    for (const Case& entry : { Case { SIGSEGV, "SIGSEGV" }, Case { SIGABRT, "SIGABRT" }, Case { SIGBUS, "SIGBUS" } }) {
        SCOPED_TRACE(entry.name);
        QTemporaryDir base;
        ASSERT_TRUE(base.isValid());
        // Both the install and the signal happen in the forked child, so the test process keeps
        // its own signal handling. The child dies without running destructors, which leaves the
        // directory in place for the parent to read.
        EXPECT_EXIT(
            {
                NativeCrashReporter::installForCurrentProcess(QStringLiteral("Application"), base.path());
                ::raise(entry.signal);
            },
            ::testing::KilledBySignal(entry.signal), "");
        const QStringList folders = reportFolders(base.path());
        ASSERT_EQ(folders.size(), 1);
        EXPECT_TRUE(folders.first().startsWith(QLatin1String("Application-")));
        const QString folder = NativeCrashReporter::reportsDirectory(base.path()) + QLatin1Char('/') + folders.first();
        QFile metadata(folder + QStringLiteral("/metadata.json"));
        ASSERT_TRUE(metadata.open(QIODevice::ReadOnly));
        const QJsonObject object = QJsonDocument::fromJson(metadata.readAll()).object();
        EXPECT_EQ(object.value(QLatin1String("source")).toString(), QStringLiteral("Application"));
        // toString() gives an empty string for a JSON number, so this also holds the signal to
        // being stored as text.
        EXPECT_EQ(object.value(QLatin1String("signal")).toString(), QString::number(entry.signal));
        EXPECT_EQ(object.value(QLatin1String("signalName")).toString(), QLatin1String(entry.name));
        EXPECT_FALSE(object.value(QLatin1String("processID")).toString().isEmpty());
        // The mask keeps the two read bits of group and others, and both must be clear: mode 0600
        // leaves nothing, while 0644 would leave both.
        EXPECT_EQ(QFile::permissions(metadata.fileName()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        QFile stack(folder + QStringLiteral("/backtrace.txt"));
        ASSERT_TRUE(stack.open(QIODevice::ReadOnly));
        EXPECT_FALSE(stack.readAll().isEmpty());
    }
}

TEST(NativeCrashReporterTest, TheSourceNameCannotBreakThePathOrTheMetadata)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    EXPECT_EXIT(
        {
            NativeCrashReporter::installForCurrentProcess(QStringLiteral("../\"odd\"\nname"), base.path());
            ::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    const QStringList folders = reportFolders(base.path());
    ASSERT_EQ(folders.size(), 1);
    // The slash became an underscore, while the quotes and the newline were dropped: "../", "odd"
    // in quotes, a newline and "name" end up as ".._oddname".
    EXPECT_TRUE(folders.first().startsWith(QLatin1String(".._oddname-"))) << folders.first().toStdString();
    QFile metadata(NativeCrashReporter::reportsDirectory(base.path()) + QLatin1Char('/') + folders.first() + QStringLiteral("/metadata.json"));
    ASSERT_TRUE(metadata.open(QIODevice::ReadOnly));
    QJsonParseError error {};
    QJsonDocument::fromJson(metadata.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError);
}

} // namespace
} // namespace kelvra
