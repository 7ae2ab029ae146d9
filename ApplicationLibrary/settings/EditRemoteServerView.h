#pragma once
// The form that adds a remote server or changes one, shown in a sheet of the remote control
// page: Name, URL and Secret under "Server", "Cancel" and "Save". Its view model saves what
// was typed; "Save" is disabled while a save runs. Failures show as the form's alert and
// keep what the user typed; a save closes the sheet.

#include "ApplicationLibrary/settings/EditRemoteServerViewModel.h"
#include "Library/storage/RemoteServer.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kelvra {

class PlatformSheet;
class RemoteServerManager;

class EditRemoteServerView : public QWidget {
    Q_OBJECT

public:
    using OnChanged = EditRemoteServerViewModel::OnChanged;

    EditRemoteServerView(RemoteServerManager& store, std::optional<RemoteServer> origin, OnChanged onChanged, QWidget* parent = nullptr);

    // The form in a sheet over `parent`'s window, deleted when it closes.
    static PlatformSheet* present(QWidget* parent, RemoteServerManager& store, std::optional<RemoteServer> origin, OnChanged onChanged);

    EditRemoteServerViewModel* model() const { return m_model; }
    // "Edit Server" or "New Server", localized.
    QString title() const { return m_model->title(); }

    // What "Save" does: hands the fields to the model.
    QCoro::Task<void> save();

Q_SIGNALS:
    // The form ended: saved (after onChanged) or cancelled.
    void finished();

private:
    void finish();

    EditRemoteServerViewModel* m_model;
    QLineEdit* m_name;
    QLineEdit* m_url;
    QLineEdit* m_secret;
    QPushButton* m_save;
};

} // namespace kelvra
