/*
 * Listens to the share state's signals and opens the matching window for each. The state holds the
 * flags and data, and this class reads them again on every signal instead of trusting the signal's
 * order. When a window closes, the result goes back into the state, which lowers the flag so that
 * the next request is signalled again. Windows and state are held in QPointers because each can
 * disappear on its own.
 */
#include "ApplicationLibrary/dashboard/ProfileSharePresenter.h"

#include "ApplicationLibrary/dashboard/ProfileExporter.h"
#include "ApplicationLibrary/dashboard/ProfileQRCodePopover.h"
#include "ApplicationLibrary/dashboard/ProfileQRSShareView.h"
#include "ApplicationLibrary/dashboard/ProfileShareState.h"
#include "ApplicationLibrary/foundation/NavigationSheet.h"
#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "ApplicationLibrary/foundation/ShareMenu.h"
#include "ApplicationLibrary/qr/QRCodeSheet.h"
#include "ApplicationLibrary/qr/QRSSheet.h"

#include <QTimer>

namespace kelvra {

ProfileSharePresenter::ProfileSharePresenter(QWidget* host, ProfileShareState* state, ProfileShareHost kind,
    std::function<ProfilePreview()> profile, std::function<QWidget*()> anchor)
    : QObject(host)
    , m_host(host)
    , m_state(state)
    , m_kind(kind)
    , m_profile(std::move(profile))
    , m_anchor(std::move(anchor))
{
    connect(state, &ProfileShareState::shareFileReady, this, &ProfileSharePresenter::showShareMenu);
    connect(state, &ProfileShareState::showExporterChanged, this, [this] {
        if (m_state && m_state->showExporter()) {
            // The dialog runs its own event loop: not inside the task that asked for it.
            QTimer::singleShot(0, this, &ProfileSharePresenter::runExporter);
        }
    });
    connect(state, &ProfileShareState::showQRSShareChanged, this, &ProfileSharePresenter::followQRSShare);
    connect(state, &ProfileShareState::qrsShareDataChanged, this, &ProfileSharePresenter::followQRSShare);
    connect(state, &ProfileShareState::showQRCodeChanged, this, &ProfileSharePresenter::followQRCode);
}

QWidget* ProfileSharePresenter::anchor() const
{
    // The control can be hidden or missing by the time a file is ready, so the host's window
    // stands in for it.
    QWidget* chosen = m_anchor ? m_anchor() : nullptr;
    if (chosen && chosen->isVisible()) {
        return chosen;
    }
    return m_host ? m_host->window() : nullptr;
}

void ProfileSharePresenter::showShareMenu(const QUrl& file)
{
    QWidget* at = anchor();
    auto* menu = new ShareMenu(file, at);
    m_shareMenu = menu;
    QPoint corner = at ? at->mapToGlobal(QPoint(0, at->height() + 1)) : QPoint();
    // Right to left, the menu's right edge lines up with the control's. With a control 30 wide and
    // a menu 200 wide, the menu starts 170 left of the control.
    if (at && at->layoutDirection() == Qt::RightToLeft) {
        corner = at->mapToGlobal(QPoint(at->width(), at->height() + 1)) - QPoint(menu->sizeHint().width(), 0);
    }
    menu->popup(corner);
    Q_EMIT shareMenuShown(menu);
}

void ProfileSharePresenter::runExporter()
{
    // Checked again because this runs one event loop turn after the signal, and the export may
    // have ended or the state gone in between.
    if (!m_state || !m_state->showExporter() || !m_state->exportDocument()) {
        return;
    }
    // A copy, because the dialog's event loop can let the state drop its document while the save
    // is running. That loop can also destroy this presenter, so after it only the local variables
    // are used.
    const ProfileAnyExportDocument document = *m_state->exportDocument();
    QPointer<ProfileShareState> state(m_state);
    const std::exception_ptr failure = ProfileExporter::save(m_host ? m_host->window() : nullptr, document);
    if (state) {
        state->finishExport(failure);
    }
}

// Serves two signals, the flag and the data, so it must cope with being called repeatedly: it
// opens the sheet once, then fills it as soon as bytes are present. Closing the sheet calls
// dismissQRSShare, which signals back into this method; the existing sheet and the cleared data
// keep that from opening or filling anything.
void ProfileSharePresenter::followQRSShare()
{
    if (!m_state) {
        return;
    }
    if (!m_state->showQRSShare()) {
        if (m_qrsSheet) {
            m_qrsSheet->close();
        }
        return;
    }
    if (!m_qrsSheet && m_host) {
        m_qrsView = new ProfileQRSShareView;
        m_qrsSheet = new PlatformSheet(m_qrsView, { QRSSheet::minimumWidth, QRSSheet::minimumHeight }, m_host->window());
        m_qrsSheet->setObjectName(QStringLiteral("dashboard.qrsShareSheet"));
        m_qrsSheet->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<ProfileShareState> state(m_state);
        connect(m_qrsSheet, &QDialog::finished, this, [state] {
            if (state) {
                state->dismissQRSShare();
            }
        });
        m_qrsSheet->open();
    }
    if (m_qrsView && m_state->qrsShareData()) {
        // The card uses the name recorded when the share began, the picker row the name its
        // profile has now. On the card, a missing name means the share was dismissed, and no
        // stream is shown.
        const QString name = m_kind == ProfileShareHost::card ? m_state->qrsShareProfileName().value_or(QString()) : m_profile().name;
        if (m_kind == ProfileShareHost::pickerRow || m_state->qrsShareProfileName()) {
            m_qrsView->showStream(name, *m_state->qrsShareData());
        }
    }
}

void ProfileSharePresenter::followQRCode()
{
    // An open code blocks a second one. Lowering the flag also arrives here and ends at this test.
    if (!m_state || !m_state->showQRCode() || m_qrCode || !m_host) {
        return;
    }
    const ProfilePreview profile = m_profile();
    QPointer<ProfileShareState> state(m_state);
    const auto closed = [state] {
        if (state) {
            state->setShowQRCode(false);
        }
    };
    if (m_kind == ProfileShareHost::card) {
        auto* popover = new ProfileQRCodePopover(profile.name, profile.remoteURL, m_host);
        connect(popover, &ProfileQRCodePopover::closed, this, closed);
        m_qrCode = popover;
        popover->popUp(anchor());
        return;
    }
    // A picker row without a remote URL still gets a sheet, only an empty one, so that its closing
    // can lower the flag.
    QWidget* content = profile.remoteURL ? static_cast<QWidget*>(new QRCodeSheet(profile.name, *profile.remoteURL))
                                         : new NavigationSheet(std::nullopt, NavigationSheet::SheetSize::large, false, {}, new QWidget);
    auto* sheet = new PlatformSheet(content, { QRCodeSheet::minimumSide, QRCodeSheet::minimumSide }, m_host->window());
    sheet->setObjectName(QStringLiteral("dashboard.qrCodeSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, closed);
    m_qrCode = sheet;
    sheet->open();
}

} // namespace kelvra
