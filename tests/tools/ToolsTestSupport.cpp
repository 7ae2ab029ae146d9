/*
 * Writes report folders to disk in the form the report lists read, and gives page tests a way to
 * reach an alert box and to wait for pending work. Nothing here deletes a folder again, so reports
 * stay for whatever runs next on the same report root.
 */
#include "tests/tools/ToolsTestSupport.h"

#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "Library/storage/ReportArchive.h"
#include "Library/storage/ReportWriter.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace kelvra::test {

QString makeReport(ReportType type, const QString& id, const QDateTime& date, const QStringList& files, bool read)
{
    const QString folder = ReportArchive::reportDirectory(type, ReportArchive::reportRoot()) + QLatin1Char('/') + id;
    QDir().mkpath(folder);
    // Opening for writing empties an existing file, so a repeated ID replaces the contents, but a
    // read marker from an earlier call stays.
    const auto write = [&](const QString& name, const QByteArray& content) {
        QFile file(folder + QLatin1Char('/') + name);
        file.open(QIODevice::WriteOnly);
        file.write(content);
    };
    write(ReportArchive::metadataFileName,
        ReportWriter::metadataText({ { QStringLiteral("date"), date.toUTC().toString(Qt::ISODate) }, { QStringLiteral("source"), QStringLiteral("Extension") },
            { QStringLiteral("reason"), QStringLiteral("memory limit exceeded") } }));
    for (const QString& name : files) {
        write(name, name.toUtf8() + " line 1\n" + name.toUtf8() + " line 2\n");
    }
    if (read) {
        // The marker is an empty file; being there is what counts.
        write(ReportArchive::readMarkerFileName, {});
    }
    return folder;
}

QMessageBox* alertBox(QWidget* page)
{
    auto* presenter = page->findChild<AlertPresenter*>();
    return presenter ? presenter->box() : nullptr;
}

// A timeout is recorded as a failure, yet the calling test goes on.
void settle() { EXPECT_TRUE(waitUntilIdle()); }

} // namespace kelvra::test
