// The background file writer: content handed over while a write runs folds into one more
// write, the file is always whole and protected (private, marked not for backups), and writes never run on the caller's thread.

#include "Library/core/AtomicFile.h"
#include "Library/core/BackgroundFileWriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>

using namespace kelvra;

TEST(BackgroundFileWriter, ContentHandedOverDuringAWriteFoldsIntoTheNextWrite)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("nested/state.json"));
    BackgroundFileWriter writer("test file");
    std::promise<void> started;
    std::promise<void> proceed;
    std::shared_future<void> proceeding = proceed.get_future().share();
    writer.submit(path, [&started, proceeding] {
        started.set_value();
        proceeding.wait();
        return QByteArray("first");
    });
    started.get_future().wait();
    int produced = 0;
    for (int i = 1; i <= 100; ++i) {
        writer.submit(path, [&produced, i] {
            ++produced;
            return QByteArray::number(i);
        });
    }
    proceed.set_value();
    writer.flush();

    EXPECT_EQ(writer.completedWrites(), 2u);
    EXPECT_EQ(produced, 1) << "only the newest waiting content is produced";
    EXPECT_EQ(AtomicFile::read(path), QByteArray("100"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    char mark[16] {};
    const ssize_t marked = ::getxattr(QFile::encodeName(path).constData(), "user.xdg.robots.backup", mark, sizeof(mark));
    if (marked >= 0 || errno != ENOTSUP) {
        EXPECT_EQ(std::string(mark, size_t(std::max<ssize_t>(marked, 0))), "false") << "the file is not for backups";
    }
    EXPECT_FALSE(writer.wroteOn(std::this_thread::get_id()));
}

TEST(BackgroundFileWriter, WhatIsWaitingIsWrittenBeforeTheWriterGoesAway)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("state.json"));
    {
        BackgroundFileWriter writer("test file");
        for (int i = 0; i < 50; ++i) {
            writer.submit(path, [i] { return QByteArray::number(i); });
        }
    }
    EXPECT_EQ(AtomicFile::read(path), QByteArray("49"));
}

// Finding a data folder checks and protects it on disk, so a path given as a function is
// resolved where the write runs, never on the thread that hands the content over.
TEST(BackgroundFileWriter, APathGivenAsAFunctionIsResolvedOnTheWritersThread)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("state.json"));
    BackgroundFileWriter writer("test file");
    std::thread::id resolvedOn;
    writer.submit(BackgroundFileWriter::Path([&] {
        resolvedOn = std::this_thread::get_id();
        return path;
    }),
        [] { return QByteArray("content"); });
    writer.flush();
    EXPECT_EQ(AtomicFile::read(path), QByteArray("content"));
    EXPECT_NE(resolvedOn, std::thread::id());
    EXPECT_NE(resolvedOn, std::this_thread::get_id());
}
