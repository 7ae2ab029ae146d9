#pragma once
// Writes one engine report folder (ReportArchive.h has the layout). The folder is filled
// under a hidden name and renamed into place, so a reader never lists half a report.
// Blocking; any thread.

#include "Library/storage/ReportType.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

namespace kelvra::ReportWriter {

struct File {
    // One plain file name.
    QString name;
    QByteArray content;

    bool operator==(const File&) const = default;
};

// Writes <root>/<crash_reports|oom_reports>/<id>/ with metadata.json (the pairs "date"
// (ISO 8601 UTC) and "source", then `metadata` in order, every value a text) and `files`;
// returns the new id ("<source>-<seconds>-<process id>", with "-2", "-3", … when taken).
// Throws ReportError when it cannot.
QString write(ReportType type, const QString& root, const QString& source, const QDateTime& date,
              const QList<QPair<QString, QString>>& metadata, const QList<File>& files);

// Removes the staging folders (".<id>.writing") below `root` of writers that are gone: a
// writer killed half-way leaves one behind, with a full copy of the configuration. Folders
// of a process that still runs (other than this one) are left to it. Returns how many
// went; failures are passed over (the next start tries again).
int removeAbandonedStaging(const QString& root);

// The metadata text: a flat JSON object whose values are texts, keys in the given order.
QByteArray metadataText(const QList<QPair<QString, QString>>& pairs);

} // namespace kelvra::ReportWriter
