#pragma once
// The state and operations of one report's detail page, for crash and memory reports alike:
// the report's files, whether it is still loading, sharing it as a ZIP archive with or
// without its configuration, and deleting it. Loading marks the report read. Main thread.

#include "ApplicationLibrary/tools/ReportFileRow.h"
#include "Library/core/AlertState.h"
#include "Library/storage/EngineReport.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <optional>

namespace kelvra {

class ExtensionEnvironments;
class ReportManager;

class ReportDetailViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY filesChanged)
    Q_PROPERTY(bool sharePresented READ sharePresented WRITE setSharePresented NOTIFY shareChanged)
    Q_PROPERTY(QUrl shareItemURL READ shareItemURL WRITE setShareItemURL NOTIFY shareChanged)

public:
    ReportDetailViewModel(ExtensionEnvironments& environments, EngineReport report, QObject* parent = nullptr);

    const EngineReport& report() const { return m_report; }
    const QList<ReportFileRow>& files() const { return m_files; }
    bool isLoading() const { return m_isLoading; }
    // A file of the configuration kind is there: sharing offers both forms.
    bool hasConfiguration() const;
    // The page title: the report's date.
    QString title() const;

    bool sharePresented() const { return m_sharePresented; }
    void setSharePresented(bool presented);
    QUrl shareItemURL() const { return m_shareItemURL; }
    void setShareItemURL(const QUrl& url);

    const std::optional<AlertState>& alert() const { return m_alert; }
    void setAlert(std::optional<AlertState> alert);

    // Reads the files and marks the report read.
    QCoro::Task<void> load();
    // Packs the report (the configuration only when asked) and offers the archive to share;
    // a failure becomes the alert "export crash reports" or "export OOM report".
    QCoro::Task<void> exportArchive(bool includeConfiguration);
    // Removes the report; then the page asks to be closed.
    QCoro::Task<void> deleteReport();

    // The rows of a report's files (blocking).
    static QList<ReportFileRow> fileRows(const EngineReport& report);

Q_SIGNALS:
    void filesChanged();
    void shareChanged();
    void alertChanged();
    void dismissRequested();

private:
    ReportManager* manager() const;

    QPointer<ExtensionEnvironments> m_environments;
    EngineReport m_report;
    QList<ReportFileRow> m_files;
    bool m_isLoading = true;
    bool m_sharePresented = false;
    QUrl m_shareItemURL;
    std::optional<AlertState> m_alert;
};

} // namespace kelvra
