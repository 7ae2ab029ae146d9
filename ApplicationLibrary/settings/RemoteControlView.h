#pragma once
// The "Remote Control" settings page: the stored remote servers with adding (the header's
// plus button), editing (a click on a row, or "Edit" in its context menu) and deleting
// ("Delete" in the context menu, or the Delete key on a row). The list is read from the
// store each time the page comes on screen and after every change. A server that is
// deleted while the engine windows control it is given up for the local device first.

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

class RemoteControlView : public QWidget {
    Q_OBJECT

public:
    RemoteControlView(ExtensionEnvironments& environments, RemoteServerManager& store, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    const QList<RemoteServer>& servers() const { return m_servers; }
    const std::optional<AlertState>& alert() const { return m_alert; }
    void setAlert(std::optional<AlertState> alert);
    // The open editor sheet, or null.
    EditRemoteServerView* editor() const;

    QCoro::Task<void> loadServers();
    QCoro::Task<void> deleteServer(RemoteServer server);
    QCoro::Task<void> deleteServers(QList<int> positions);
    // Opens the editor for a new server (none) or for `server`.
    void showEditor(std::optional<RemoteServer> server);

Q_SIGNALS:
    void alertChanged();
    void serversChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* serverRow(const RemoteServer& server, int position);

    QPointer<ExtensionEnvironments> m_environments;
    RemoteServerManager& m_store;
    bool m_loading = true;
    QList<RemoteServer> m_servers;
    std::optional<AlertState> m_alert;
    QStackedLayout* m_stack;
    GroupedForm* m_form;
    QPointer<PlatformSheet> m_sheet;
};

} // namespace kelvra
