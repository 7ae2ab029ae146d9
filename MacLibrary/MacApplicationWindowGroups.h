#pragma once
// The scene's window groups for the run: the profile-content editor windows, one per
// context, and the SSH terminal windows, one per session value, whose notifications go to
// the desktop while the program has a place to post them. SSH sessions start on the engine
// the scene's engine windows control.

#include "ApplicationLibrary/foundation/KelvraWindowGroup.h"
#include "ApplicationLibrary/profiles/editors/EditProfileContentContext.h"
#include "Library/storage/TailscaleSSHPresentedSession.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace kelvra {

class CommandTarget;
class DesktopNotifications;
class TailscaleSSHPeerStore;

class MacApplicationWindowGroups : public QObject {
    Q_OBJECT

public:
    MacApplicationWindowGroups(TailscaleSSHPeerStore* peerStore, const CommandTarget& commandTarget, QObject* parent = nullptr);
    ~MacApplicationWindowGroups() override;

    KelvraWindowGroup<EditProfileContentContext>& editorWindows() const { return *m_editorWindows; }
    KelvraWindowGroup<TailscaleSSHPresentedSession>& sshWindows() const { return *m_sshWindows; }
    // Where the terminal windows' desktop notifications go; none: they are dropped.
    void setNotifications(DesktopNotifications* notifications);
    // Closes every window of the groups.
    void close();

private:
    QWidget* makeSSHWindow(const TailscaleSSHPresentedSession& session);

    TailscaleSSHPeerStore* m_peerStore;
    const CommandTarget& m_commandTarget;
    QPointer<DesktopNotifications> m_notifications;
    std::unique_ptr<KelvraWindowGroup<EditProfileContentContext>> m_editorWindows;
    std::unique_ptr<KelvraWindowGroup<TailscaleSSHPresentedSession>> m_sshWindows;
};

} // namespace kelvra
