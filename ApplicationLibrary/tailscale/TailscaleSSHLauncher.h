#pragma once
// Opens SSH terminal windows from a Tailscale page: through the options sheet, whose chosen
// session waits until the sheet has closed and then opens its window, or at once by the
// quick-connect rule for a peer marked for it. Windows come from the SSH window group the
// application registers (KelvraWindowGroup<TailscaleSSHPresentedSession>). Main thread.

#include "ApplicationLibrary/tailscale/TailscaleStatusRecords.h"
#include "Library/storage/TailscaleSSHPresentedSession.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>

class QWidget;

namespace kelvra {

class PlatformSheet;
class TailscaleSSHPeerStore;

class TailscaleSSHLauncher : public QObject {
    Q_OBJECT

public:
    static constexpr int sheetMinimumWidth = 360;
    static constexpr int sheetMinimumHeight = 220;

    // `page` is the widget whose window the sheets belong to (and this object's parent).
    TailscaleSSHLauncher(QWidget* page, TailscaleSSHPeerStore* peerStore);

    PlatformSheet* showPrompt(const TailscalePeerData& peer, const QString& endpointTag);
    // The sheet for a peer without the quick-connect mark, else a window at once.
    QCoro::Task<void> connectVia(TailscalePeerData peer, QString endpointTag);
    static void openWindow(const TailscaleSSHPresentedSession& session);

private:
    QWidget* m_page;
    QPointer<TailscaleSSHPeerStore> m_peerStore;
    std::optional<TailscaleSSHPresentedSession> m_pending;
};

} // namespace kelvra
