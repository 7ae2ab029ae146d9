/*
 * Owns the two window groups and supplies the function each uses to make a window from its value.
 * Editor windows need only their context, while terminal windows get an environment whose
 * callbacks lead back here through a weak pointer. After close() both groups are null, so the
 * accessors in the header, which dereference them, must not be called any more.
 */
#include "MacLibrary/MacApplicationWindowGroups.h"

#include "ApplicationLibrary/tailscale/TailscaleSSHTerminalWindow.h"
#include "MacLibrary/DesktopNotifications.h"
#include "MacLibrary/Editors/EditProfileContentWindow.h"
#include "MacLibrary/Editors/ProfileEditorWrapperView.h"

namespace kelvra {

MacApplicationWindowGroups::MacApplicationWindowGroups(TailscaleSSHPeerStore* peerStore, const CommandTarget& commandTarget, QObject* parent)
    : QObject(parent)
    , m_peerStore(peerStore)
    , m_commandTarget(commandTarget)
    , m_editorWindows(std::make_unique<KelvraWindowGroup<EditProfileContentContext>>(EditProfileContentWindow::groupName,
          EditProfileContentWindow::defaultContentSize, [](const EditProfileContentContext& context) -> QWidget* {
              return new EditProfileContentWindow(context, ProfileEditorWrapperView::factory());
          }))
    , m_sshWindows(std::make_unique<KelvraWindowGroup<TailscaleSSHPresentedSession>>(TailscaleSSHTerminalWindow::groupName,
          TailscaleSSHTerminalWindow::defaultSize,
          [this](const TailscaleSSHPresentedSession& session) -> QWidget* { return makeSSHWindow(session); }))
{
}

MacApplicationWindowGroups::~MacApplicationWindowGroups() { close(); }

void MacApplicationWindowGroups::close()
{
    // Destroying a group is how its windows are closed; a second call, such as the destructor's
    // after an explicit close(), finds null pointers and does nothing.
    m_editorWindows.reset();
    m_sshWindows.reset();
}

void MacApplicationWindowGroups::setNotifications(DesktopNotifications* notifications) { m_notifications = notifications; }

QWidget* MacApplicationWindowGroups::makeSSHWindow(const TailscaleSSHPresentedSession& session)
{
    TailscaleSSHTerminalWindow::Environment environment;
    environment.peerStore = m_peerStore;
    environment.commandTarget = &m_commandTarget;
    // Through the group, never the window that asks: a quick connect may end after it closed.
    QPointer<MacApplicationWindowGroups> self(this);
    environment.openWindow = [self](const TailscaleSSHPresentedSession& value) {
        // Both checks count: this object may be gone, or still alive with its groups already
        // closed.
        if (self && self->m_sshWindows) {
            self->m_sshWindows->open(value);
        }
    };
    environment.postNotification = [self](const QString& title, const QString& body) {
        if (self && self->m_notifications) {
            [[maybe_unused]] auto posted = self->m_notifications->post(title, body);
        }
    };
    return new TailscaleSSHTerminalWindow(session, std::move(environment));
}

} // namespace kelvra
