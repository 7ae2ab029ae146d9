#pragma once
// The saving of the form that adds a remote server or changes one. A save checks the URL,
// fills a copy of the record with what was typed and stores it; the listed record changes
// only through the page's reload after the store succeeded. One save runs at a time, so one
// press makes one server. A failure becomes the alert and leaves the form as it is; a
// cancelled save only ends the saving state. The secret is handed to save() and kept only
// in the record on its way to the store, never in the model.

#include "ApplicationLibrary/foundation/BaseViewModel.h"
#include "Library/storage/RemoteServer.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace kelvra {

class RemoteServerManager;

class EditRemoteServerViewModel : public BaseViewModel {
    Q_OBJECT
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY isSavingChanged)

public:
    using OnChanged = std::function<QCoro::Task<void>()>;

    // `origin` is the server to change, none for a new one; `onChanged` runs after a
    // successful store, before `saved`.
    EditRemoteServerViewModel(RemoteServerManager& store, std::optional<RemoteServer> origin, OnChanged onChanged, QObject* parent = nullptr);

    const std::optional<RemoteServer>& origin() const { return m_origin; }
    // "Edit Server" or "New Server", localized.
    QString title() const;
    bool isSaving() const { return m_saving; }

    // Never throws.
    QCoro::Task<void> save(QString name, QString url, QString secret);

Q_SIGNALS:
    void isSavingChanged();
    // The record was stored and onChanged ran: the form's work is done.
    void saved();

private:
    void setSaving(bool saving);

    RemoteServerManager& m_store;
    std::optional<RemoteServer> m_origin;
    OnChanged m_onChanged;
    bool m_saving = false;
};

} // namespace kelvra
