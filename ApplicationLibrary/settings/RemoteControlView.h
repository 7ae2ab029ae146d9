#pragma once
// The "Remote Control" settings page: the stored remote servers with adding (the header's
// plus button), editing (a click on a row, or "Edit" in its context menu) and deleting
// ("Delete" in the context menu, or the Delete key on a row). The list is read from the
// store each time the page comes on screen and after every change. A server that is
// deleted while the engine windows control it is given up for the local device first.
// When this machine is set to be controlled from others with a stored secret too weak for
// that, a notice above the servers says that its remote control stays off.

#include "Library/core/AlertState.h"
#include "Library/storage/RemoteServer.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QStackedLayout;

namespace kelvra {

class EditRemoteServerView;
class ExtensionEnvironments;
class FormSection;
class GroupedForm;
class PlatformSheet;
class RemoteServerManager;
class SecretStore;

class RemoteControlView : public QWidget {
    Q_OBJECT

public:
    // `secrets` holds this machine's remote-control secret.
    RemoteControlView(ExtensionEnvironments& environments, RemoteServerManager& store, SecretStore& secrets, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool listenerSecretIsWeak() const { return m_listenerSecretWeak; }
    const QList<RemoteServer>& servers() const { return m_servers; }
    const std::optional<AlertState>& alert() const { return m_alert; }
    void setAlert(std::optional<AlertState> alert);
    // The open editor sheet, or null.
    EditRemoteServerView* editor() const;

    QCoro::Task<void> loadServers();
    QCoro::Task<void> checkListenerSecret();
    QCoro::Task<void> deleteServer(RemoteServer server);
    QCoro::Task<void> deleteServers(QList<int> positions);
    // Opens the editor for a new server (none) or for `server`.
    void showEditor(std::optional<RemoteServer> server);

Q_SIGNALS:
    void alertChanged();
    void serversChanged();
    void listenerSecretChecked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* serverRow(const RemoteServer& server, int position);

    QPointer<ExtensionEnvironments> m_environments;
    RemoteServerManager& m_store;
    SecretStore& m_secrets;
    bool m_loading = true;
    bool m_listenerSecretWeak = false;
    QList<RemoteServer> m_servers;
    std::optional<AlertState> m_alert;
    QStackedLayout* m_stack;
    GroupedForm* m_form;
    QPointer<PlatformSheet> m_sheet;
};

} // namespace kelvra
