/*
 * Runs the share and export tasks of a profile and keeps the flags and data that a presenter turns
 * into windows. Each task takes its profile by value, so the copy lives in the coroutine while
 * files are read. After a co_await the object may be gone, so results go through a QPointer and
 * are dropped when it is null. Errors end in the alert sink, which is copied before the wait and
 * may be empty.
 */
#include "ApplicationLibrary/dashboard/ProfileShareState.h"

#include "ApplicationLibrary/dashboard/DashboardWords.h"

#include <QPointer>

namespace kelvra {

ProfileShareState::ProfileShareState(AlertSink alert, QObject* parent) : QObject(parent), m_alert(std::move(alert)) {}

void ProfileShareState::setShowQRCode(bool shown)
{
    if (m_showQRCode != shown) {
        m_showQRCode = shown;
        Q_EMIT showQRCodeChanged();
    }
}

void ProfileShareState::setShowQRSShare(bool shown)
{
    if (m_showQRSShare != shown) {
        m_showQRSShare = shown;
        Q_EMIT showQRSShareChanged();
    }
}

void ProfileShareState::setQRSShareData(std::optional<QByteArray> data)
{
    // Signals even when the value is unchanged, so a repeated clear also reaches the listeners.
    m_qrsShareData = std::move(data);
    Q_EMIT qrsShareDataChanged();
}

QCoro::Task<void> ProfileShareState::shareProfile(ProfilePreview profile, ShareItemType kind)
{
    QPointer<ProfileShareState> self(this);
    const AlertSink alert = m_alert;
    QUrl file;
    try {
        file = kind == ShareItemType::json
            ? co_await profile.origin.generateJSONShareFileAsync(Profile::safeFileName(profile.name, QStringLiteral(".json")))
            : co_await profile.origin.generateShareFileAsync();
    } catch (...) {
        if (self && alert) {
            alert(AlertState(DashboardWords::shareProfile, std::current_exception()));
        }
        co_return;
    }
    if (self) {
        Q_EMIT self->shareFileReady(file);
    }
}

// Catches nothing itself: a failed read surfaces at the co_await in exportProfile, which raises
// the alert.
QCoro::Task<ProfileAnyExportDocument> ProfileShareState::exportDocumentOf(Profile profile, QString name, ExportItemType kind)
{
    if (kind == ExportItemType::json) {
        const QString text = co_await profile.readAsync();
        co_return ProfileAnyExportDocument { text.toUtf8(), Profile::safeFileName(name, QStringLiteral(".json")),
            ProfileAnyExportDocument::ContentType::json };
    }
    const QByteArray bytes = co_await profile.encodedContentDataAsync();
    co_return ProfileAnyExportDocument { bytes, Profile::safeFileName(name, QStringLiteral(".bpf")),
        ProfileAnyExportDocument::ContentType::data };
}

QCoro::Task<void> ProfileShareState::exportProfile(ProfilePreview profile, ExportItemType kind)
{
    QPointer<ProfileShareState> self(this);
    const AlertSink alert = m_alert;
    std::optional<ProfileAnyExportDocument> document;
    try {
        document = co_await exportDocumentOf(profile.origin, profile.name, kind);
    } catch (...) {
        if (self && alert) {
            alert(AlertState(DashboardWords::exportProfile, std::current_exception()));
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    // The document has to be in place before the signal, since a listener reads it together with
    // the flag. The flag is set without a comparison, so a further export is signalled even while
    // one is still pending.
    self->m_exportDocument = std::move(document);
    self->m_showExporter = true;
    Q_EMIT self->showExporterChanged();
}

void ProfileShareState::finishExport(std::exception_ptr failure)
{
    // The document goes first, so a listener that reacts to the lowered flag finds nothing left to
    // save. A null failure ends the export without an alert.
    m_exportDocument.reset();
    if (m_showExporter) {
        m_showExporter = false;
        Q_EMIT showExporterChanged();
    }
    if (failure && m_alert) {
        m_alert(AlertState(DashboardWords::exportProfile, failure));
    }
}

QCoro::Task<void> ProfileShareState::prepareQRSShare(ProfilePreview profile)
{
    QPointer<ProfileShareState> self(this);
    const AlertSink alert = m_alert;
    // Name first, then old bytes cleared, then the flag: raising it opens the sheet, which must
    // not find the previous profile's data. All this happens before the first co_await, so the
    // progress indicator appears while the bytes are being read.
    m_qrsShareProfileName = profile.name;
    setQRSShareData(std::nullopt);
    setShowQRSShare(true);
    try {
        QByteArray bytes = co_await profile.origin.encodedContentDataAsync();
        if (self) {
            self->setQRSShareData(std::move(bytes));
        }
    } catch (...) {
        if (self) {
            if (alert) {
                alert(AlertState(DashboardWords::prepareQRSShare, std::current_exception()));
            }
            // Lowering the flag makes the presenter close the sheet, so the indicator does not
            // keep turning after a failure.
            self->setShowQRSShare(false);
        }
    }
}

void ProfileShareState::dismissQRSShare()
{
    m_qrsShareProfileName.reset();
    // Cleared while the flag is still raised, so listeners are called once with no data and once
    // more when the flag drops.
    setQRSShareData(std::nullopt);
    setShowQRSShare(false);
}

} // namespace kelvra
