#pragma once
// The "Remote Control" settings page: the stored remote servers with adding (the header's
// plus button), editing (a click on a row, or "Edit" in its context menu) and deleting
// ("Delete" in the context menu, or the Delete key on a row), shown from its view model,
// which reads the list each time the page comes on screen and after every change. When this
// machine is set to be controlled from others with a stored secret too weak for that, a
// notice above the servers says that its remote control stays off.

#include "Library/storage/RemoteServer.h"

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
class RemoteControlViewModel;
class RemoteServerManager;
class SecretStore;

class RemoteControlView : public QWidget {
    Q_OBJECT

public:
    // `secrets` holds this machine's remote-control secret.
    RemoteControlView(ExtensionEnvironments& environments, RemoteServerManager& store, SecretStore& secrets, QWidget* parent = nullptr);

    RemoteControlViewModel* model() const { return m_model; }
    // The open editor sheet, or null.
    EditRemoteServerView* editor() const;
    // Opens the editor for a new server (none) or for `server`.
    void showEditor(std::optional<RemoteServer> server);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* serverRow(const RemoteServer& server, int position);

    RemoteControlViewModel* m_model;
    QStackedLayout* m_stack;
    GroupedForm* m_form;
    QPointer<PlatformSheet> m_sheet;
};

} // namespace kelvra
