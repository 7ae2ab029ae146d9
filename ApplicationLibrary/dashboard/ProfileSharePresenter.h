#pragma once
// Shows what a host's share state asks for: the share menu of a made file at the control
// that opened the actions, the save dialog, the QR stream sheet (a progress indicator until
// the bytes are there) and the remote URL's QR code (a popover on the card, a sheet in the
// picker). Lives as a child of the host widget.

#include "ApplicationLibrary/dashboard/ProfileQRSShareView.h"
#include "ApplicationLibrary/dashboard/ProfileShareHost.h"
#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "ApplicationLibrary/foundation/ShareMenu.h"
#include "Library/storage/ProfilePreview.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace kelvra {

class ProfileQRCodePopover;
class ProfileShareState;

class ProfileSharePresenter : public QObject {
    Q_OBJECT

public:
    // `profile` reads the host's profile when something is shown; `anchor` is the control
    // that opens the actions (none yet: the host's window).
    ProfileSharePresenter(QWidget* host, ProfileShareState* state, ProfileShareHost kind, std::function<ProfilePreview()> profile,
        std::function<QWidget*()> anchor);

    PlatformSheet* qrsSheet() const { return m_qrsSheet; }
    ProfileQRSShareView* qrsView() const { return m_qrsView; }
    QWidget* qrCode() const { return m_qrCode; }
    ShareMenu* shareMenu() const { return m_shareMenu; }

Q_SIGNALS:
    void shareMenuShown(kelvra::ShareMenu* menu);

private:
    QWidget* anchor() const;
    void showShareMenu(const QUrl& file);
    void runExporter();
    void followQRSShare();
    void followQRCode();

    QPointer<QWidget> m_host;
    QPointer<ProfileShareState> m_state;
    ProfileShareHost m_kind;
    std::function<ProfilePreview()> m_profile;
    std::function<QWidget*()> m_anchor;
    QPointer<PlatformSheet> m_qrsSheet;
    QPointer<ProfileQRSShareView> m_qrsView;
    QPointer<QWidget> m_qrCode;
    QPointer<ShareMenu> m_shareMenu;
};

} // namespace kelvra
