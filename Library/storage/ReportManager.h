#pragma once
// The engine's reports of one kind (crash or memory): one folder per report below
// <report root>/<crash_reports|oom_reports>/ (ReportArchive.h has the layout). The manager
// keeps the current list, newest first; reload reads the folders again, mark-read writes the
// read marker, and deletes remove report folders. Folders whose names are not safe report
// ids, links and hidden folders (a report still being written) are never reports. Every file
// operation runs on BlockingIO; none reports an error (a failure is logged and the list
// reads the disk again). Main thread.

#include "Library/storage/EngineReport.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>

namespace kelvra {

class ReportManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY reportsChanged)

public:
    ReportType type() const { return m_type; }
    // The folder that holds this kind's report folders.
    QString directory() const { return m_directory; }

    const QList<EngineReport>& reports() const { return m_reports; }
    int unreadCount() const;

    // Reads the folders again; when it returns, reports() is current.
    QCoro::Task<void> reload();
    QCoro::Task<void> deleteAll();
    QCoro::Task<void> deleteReport(EngineReport report);
    // The report reads as read at once; the marker is written in the background.
    void markRead(const EngineReport& report);

    // Blocking scan of `directory` for reports of `type`, newest first.
    static QList<EngineReport> scan(ReportType type, const QString& directory);
    // The names of the regular files directly in a report's folder, without the read marker,
    // in name order. Blocking.
    static QStringList fileNames(const EngineReport& report);

Q_SIGNALS:
    void reportsChanged();

protected:
    ReportManager(ReportType type, const QString& root, QObject* parent);

private:
    void setReports(QList<EngineReport> reports);

    ReportType m_type;
    QString m_directory;
    QList<EngineReport> m_reports;
    // Marked read here but perhaps not yet on disk: a reload in between must not forget it.
    QSet<QString> m_markedRead;
    quint64 m_generation = 0;
};

} // namespace kelvra
