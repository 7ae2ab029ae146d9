#pragma once
// What one host of a profile's share actions (the profile card, a picker row) keeps for
// them, and the work behind them: making the file for the share menu, reading the bytes to
// save, reading the bytes of the animated QR stream. Every failure goes to the host's alert
// ("share profile", "export profile", "prepare QRS share"). No widgets: ProfileSharePresenter
// shows what the state asks for.

#include "ApplicationLibrary/dashboard/ExportItemType.h"
#include "ApplicationLibrary/dashboard/ShareItemType.h"
#include "Library/core/AlertState.h"
#include "Library/storage/ProfileAnyExportDocument.h"
#include "Library/storage/ProfilePreview.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>

namespace kelvra {

class ProfileShareState : public QObject {
    Q_OBJECT

public:
    using AlertSink = std::function<void(AlertState)>;

    explicit ProfileShareState(AlertSink alert, QObject* parent = nullptr);

    bool showQRCode() const { return m_showQRCode; }
    void setShowQRCode(bool shown);
    bool showQRSShare() const { return m_showQRSShare; }
    const std::optional<QByteArray>& qrsShareData() const { return m_qrsShareData; }
    const std::optional<QString>& qrsShareProfileName() const { return m_qrsShareProfileName; }
    const std::optional<ProfileAnyExportDocument>& exportDocument() const { return m_exportDocument; }
    bool showExporter() const { return m_showExporter; }

    // Makes the share file of `kind`; shareFileReady hands it to the presenter. Each call is
    // its own request, so choosing the same action twice shares twice.
    QCoro::Task<void> shareProfile(ProfilePreview profile, ShareItemType kind);
    // Reads what a save of `kind` writes; then the exporter is asked for.
    QCoro::Task<void> exportProfile(ProfilePreview profile, ExportItemType kind);
    // The exporter ended: the document goes; a failure (null for a save or a cancel) becomes
    // the alert.
    void finishExport(std::exception_ptr failure);
    // Opens the stream sheet at once and reads the bytes it shows.
    QCoro::Task<void> prepareQRSShare(ProfilePreview profile);
    // The stream sheet closed.
    void dismissQRSShare();

    // The document a save of `kind` offers: its bytes, "<name>.bpf" or "<name>.json" made
    // safe (Profile::safeFileName) and the content type. Throws what reading throws.
    static QCoro::Task<ProfileAnyExportDocument> exportDocumentOf(Profile profile, QString name, ExportItemType kind);

Q_SIGNALS:
    void shareFileReady(const QUrl& file);
    void showQRCodeChanged();
    void showQRSShareChanged();
    void qrsShareDataChanged();
    void showExporterChanged();

private:
    void setShowQRSShare(bool shown);
    void setQRSShareData(std::optional<QByteArray> data);

    AlertSink m_alert;
    bool m_showQRCode = false;
    bool m_showQRSShare = false;
    std::optional<QByteArray> m_qrsShareData;
    std::optional<QString> m_qrsShareProfileName;
    std::optional<ProfileAnyExportDocument> m_exportDocument;
    bool m_showExporter = false;
};

} // namespace kelvra
