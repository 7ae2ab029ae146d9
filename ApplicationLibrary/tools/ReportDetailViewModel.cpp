/*
 * Drives the detail page of one report through three coroutines: reading the file list, packing
 * the archive and deleting the report. Their results are stored in members and announced by
 * signals, so the page follows the model without waiting for a call. The page may close while a
 * coroutine is suspended, so each one keeps a guarded pointer to the model and tests it before
 * touching members again.
 */
#include "ApplicationLibrary/tools/ReportDetailViewModel.h"

#include "ApplicationLibrary/tools/ReportLabel.h"
#include "Library/core/BlockingIO.h"
#include "Library/core/CancelledError.h"
#include "Library/storage/CrashReportManager.h"
#include "Library/storage/OOMReportManager.h"
#include "Library/storage/ReportArchive.h"
#include "Library/tunnel/ExtensionEnvironments.h"

#include <algorithm>

namespace kelvra {

ReportDetailViewModel::ReportDetailViewModel(ExtensionEnvironments& environments, EngineReport report, QObject* parent)
    : QObject(parent)
    , m_environments(&environments)
    , m_report(std::move(report))
{
}

// Returns null once the environments object is gone, so callers have to test the result; otherwise
// the report's type picks the manager.
ReportManager* ReportDetailViewModel::manager() const
{
    if (!m_environments) {
        return nullptr;
    }
    return m_environments->reportManager(m_report.type);
}

bool ReportDetailViewModel::hasConfiguration() const
{
    // Before load() has stored its rows the list is empty, so the answer is false until then.
    return std::any_of(m_files.begin(), m_files.end(), [](const ReportFileRow& row) { return row.isConfiguration; });
}

QString ReportDetailViewModel::title() const { return ReportLabel::dateText(m_report.date); }

void ReportDetailViewModel::setSharePresented(bool presented)
{
    // Only a real change is signalled. Both share properties use the same signal, so listeners
    // have to read both values when it arrives.
    if (m_sharePresented != presented) {
        m_sharePresented = presented;
        Q_EMIT shareChanged();
    }
}

void ReportDetailViewModel::setShareItemURL(const QUrl& url)
{
    if (m_shareItemURL != url) {
        m_shareItemURL = url;
        Q_EMIT shareChanged();
    }
}

void ReportDetailViewModel::setAlert(std::optional<AlertState> alert)
{
    // Unlike the share setters, this one signals without comparing, so the same failure twice in a
    // row is announced twice, and clearing the alert is announced too.
    m_alert = std::move(alert);
    Q_EMIT alertChanged();
}

QList<ReportFileRow> ReportDetailViewModel::fileRows(const EngineReport& report)
{
    QList<ReportFileRow> rows;
    if (report.type == ReportType::crash) {
        for (const CrashReportFile& file : CrashReportManager::listFiles(report)) {
            const bool metadata = file.kind == CrashReportFile::Kind::metadata;
            // The id is the number of the file's kind, so it tells rows apart only while a report
            // has no more than one file of a kind.
            rows.append({ QString::number(int(file.kind)), file.displayName, file.fileURL,
                metadata ? ReportFileRow::Opens::metadata : ReportFileRow::Opens::text,
                file.kind == CrashReportFile::Kind::configuration });
        }
    } else {
        for (const OOMReportFile& file : OOMReportManager::listFiles(report)) {
            // Files of unknown content (another engine's heap dumps) are listed only.
            const bool text = file.kind == OOMReportFile::Kind::configuration || file.kind == OOMReportFile::Kind::memoryStatus;
            const ReportFileRow::Opens opens = file.kind == OOMReportFile::Kind::metadata ? ReportFileRow::Opens::metadata
                : text                                                                  ? ReportFileRow::Opens::text
                                                                                        : ReportFileRow::Opens::nothing;
            rows.append({ file.id, file.displayName, file.fileURL, opens, file.kind == OOMReportFile::Kind::configuration });
        }
    }
    return rows;
}

QCoro::Task<void> ReportDetailViewModel::load()
{
    QPointer<ReportDetailViewModel> self(this);
    // The closure holds its own copy of the report and calls a static method, so the blocking read
    // does not depend on the model staying alive.
    QList<ReportFileRow> rows = co_await BlockingIO::run([report = m_report] { return fileRows(report); });
    if (!self) {
        co_return;
    }
    self->m_files = std::move(rows);
    // This comes after the read, so a page closed before the files arrive does not mark the report
    // here.
    if (ReportManager* manager = self->manager()) {
        manager->markRead(self->m_report);
    }
    // Cleared before the signal, because filesChanged also announces isLoading and listeners
    // should find rows and flag both final.
    self->m_isLoading = false;
    Q_EMIT self->filesChanged();
}

QCoro::Task<void> ReportDetailViewModel::exportArchive(bool includeConfiguration)
{
    QPointer<ReportDetailViewModel> self(this);
    // The report and the alert's action text are fixed before the suspension, so nothing after it
    // has to read them from a model that may be gone.
    const EngineReport report = m_report;
    const QString action = report.type == ReportType::crash ? QStringLiteral("export crash reports") : QStringLiteral("export OOM report");
    // Cancelling is not a failure: its handler stands first and leaves the alert and the share
    // state as they were.
    try {
        const QUrl archive = co_await BlockingIO::run([report, includeConfiguration] {
            return ReportArchive::exportReportArchive(ReportArchive::directoryName(report.type), report.id, report.directory, includeConfiguration);
        });
        if (self) {
            // The address goes first, so a listener that sees sharePresented turn true already
            // finds the new archive.
            self->setShareItemURL(archive);
            self->setSharePresented(true);
        }
    } catch (const CancelledError&) {
    } catch (const std::exception& error) {
        if (self) {
            self->setAlert(AlertState(action, error));
        }
    }
}

QCoro::Task<void> ReportDetailViewModel::deleteReport()
{
    QPointer<ReportDetailViewModel> self(this);
    if (ReportManager* manager = this->manager()) {
        co_await manager->deleteReport(m_report);
    }
    // The page is asked to close even when there was no manager to delete through.
    if (self) {
        Q_EMIT self->dismissRequested();
    }
}

} // namespace kelvra
