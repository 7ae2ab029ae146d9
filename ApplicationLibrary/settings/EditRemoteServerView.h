#pragma once
// The form that adds a remote server or changes one, shown in a sheet of the remote control
// page: Name, URL and Secret under "Server", "Cancel" and "Save". Save checks the URL, fills
// a copy of the record and stores it; the listed record changes only through the page's
// reload after the store succeeded. "Save" is disabled while a save runs, so one press makes
// one server. Failures show as the form's alert and keep what the user typed.

#include "Library/core/AlertState.h"
#include "Library/storage/RemoteServer.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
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
    using OnChanged = std::function<QCoro::Task<void>()>;

    EditRemoteServerView(RemoteServerManager& store, std::optional<RemoteServer> origin, OnChanged onChanged, QWidget* parent = nullptr);

    // The form in a sheet over `parent`'s window, deleted when it closes.
    static PlatformSheet* present(QWidget* parent, RemoteServerManager& store, std::optional<RemoteServer> origin, OnChanged onChanged);

    // "Edit Server" or "New Server", localized.
    QString title() const;
    const std::optional<AlertState>& alert() const { return m_alert; }
    void setAlert(std::optional<AlertState> alert);
    bool isSaving() const { return m_saving; }

    QCoro::Task<void> save();

Q_SIGNALS:
    void alertChanged();
    // The form ended: saved (after onChanged) or cancelled.
    void finished();

private:
    void close(bool saved);
    void setSaving(bool saving);

    RemoteServerManager& m_store;
    std::optional<RemoteServer> m_origin;
    OnChanged m_onChanged;
    QLineEdit* m_name;
    QLineEdit* m_url;
    QLineEdit* m_secret;
    QPushButton* m_save;
    std::optional<AlertState> m_alert;
    bool m_saving = false;
};

} // namespace kelvra
