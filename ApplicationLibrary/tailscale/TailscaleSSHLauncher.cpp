/*
 * Decides how an SSH window is reached for a peer. connectVia() looks up the stored quick-connect
 * marks: a marked peer gets a session built at once, another one gets the sheet from showPrompt().
 * The sheet's session is parked in m_pending and opened by the handler of the sheet's finished
 * signal, so both paths end in openWindow().
 */
#include "ApplicationLibrary/tailscale/TailscaleSSHLauncher.h"
#include "ApplicationLibrary/tailscale/TailscaleSSHPeerStore.h"

#include "ApplicationLibrary/foundation/KelvraWindowGroup.h"
#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "ApplicationLibrary/tailscale/TailscaleSSHPromptView.h"
#include "Library/storage/TailscaleSSHPreferences.h"

#include <QWidget>

namespace kelvra {

TailscaleSSHLauncher::TailscaleSSHLauncher(QWidget* page, TailscaleSSHPeerStore* peerStore)
    : QObject(page), m_page(page), m_peerStore(peerStore)
{
}

PlatformSheet* TailscaleSSHLauncher::showPrompt(const TailscalePeerData& peer, const QString& endpointTag)
{
    // A session left from an earlier sheet must not open when this one is cancelled.
    m_pending.reset();
    auto* prompt = new TailscaleSSHPromptView(
        peer, endpointTag, [this](const TailscaleSSHPresentedSession& session) { m_pending = session; }, m_peerStore);
    auto* sheet = new PlatformSheet(prompt, { sheetMinimumWidth, sheetMinimumHeight }, m_page);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The window opens only once the sheet is gone, whichever way it closed.
    connect(sheet, &QDialog::finished, this, [this] {
        // The exchange empties m_pending before the window opens, so a session is used once; after
        // a cancel it is empty and nothing opens.
        if (const auto session = std::exchange(m_pending, std::nullopt)) {
            openWindow(*session);
        }
    });
    sheet->open();
    return sheet;
}

QCoro::Task<void> TailscaleSSHLauncher::connectVia(TailscalePeerData peer, QString endpointTag)
{
    QPointer<TailscaleSSHLauncher> self(this);
    const QSet<QString> marked = co_await SharedPreferences::tailscaleSSHQuickConnectPeers.getAsync();
    if (!marked.contains(peer.stableID)) {
        if (self) {
            self->showPrompt(peer, endpointTag);
        }
        co_return;
    }
    // value(0) yields an empty string for a peer without addresses, where first() would need a
    // non-empty list.
    const auto session = co_await TailscaleSSHPresentedSession::quickConnect(endpointTag, peer.hostName, peer.tailscaleIPs.value(0),
        peer.stableID, peer.sshHostKeys);
    if (self) {
        openWindow(session);
    }
}

void TailscaleSSHLauncher::openWindow(const TailscaleSSHPresentedSession& session)
{
    if (auto* group = KelvraWindowGroup<TailscaleSSHPresentedSession>::shared()) {
        group->open(session);
    }
}

} // namespace kelvra
