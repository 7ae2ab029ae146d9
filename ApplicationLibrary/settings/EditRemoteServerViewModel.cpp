/*
 * Checks and stores what was typed for one remote server. save() validates the URL, fills a copy
 * of the original record, updates or creates it in the store, then runs the caller's callback and
 * emits saved. The saving flag covers both the store call and the callback, and a second save() in
 * that time returns at once.
 */
#include "ApplicationLibrary/settings/EditRemoteServerViewModel.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "Library/core/CancelledError.h"
#include "Library/storage/RemoteServerManager.h"

#include <QPointer>

namespace kelvra {

EditRemoteServerViewModel::EditRemoteServerViewModel(RemoteServerManager& store, std::optional<RemoteServer> origin, OnChanged onChanged, QObject* parent)
    : BaseViewModel(parent), m_store(store), m_origin(std::move(origin)), m_onChanged(std::move(onChanged))
{
}

QString EditRemoteServerViewModel::title() const
{
    return m_origin ? KelvraBundleWords::standard("Edit Server") : KelvraBundleWords::standard("New Server");
}

void EditRemoteServerViewModel::setSaving(bool saving)
{
    if (m_saving != saving) {
        m_saving = saving;
        Q_EMIT isSavingChanged();
    }
}

QCoro::Task<void> EditRemoteServerViewModel::save(QString name, QString url, QString secret)
{
    if (m_saving) {
        co_return;
    }
    QString checkedURL;
    try {
        checkedURL = RemoteServer::validateURL(url);
    } catch (const std::exception& error) {
        setAlert(AlertState(QStringLiteral("parse server URL"), error));
        co_return;
    }
    // A copy: the listed record changes only when the page reloads after the store succeeded.
    RemoteServer record = m_origin.value_or(RemoteServer {});
    name = name.trimmed();
    // A name of blanks only is stored as no name, and "  Home " becomes "Home". The secret is not
    // trimmed, as blanks may belong to it.
    record.name = name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    record.url = checkedURL;
    record.secret = std::move(secret);
    QPointer<EditRemoteServerViewModel> self(this);
    // Kept in this frame: the list page it reloads may delete this form while it runs.
    const OnChanged onChanged = m_onChanged;
    const bool existing = m_origin.has_value();
    setSaving(true);
    std::exception_ptr failure;
    try {
        if (existing) {
            co_await m_store.update(std::move(record));
        } else {
            co_await m_store.create(std::move(record));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (self) {
            setSaving(false);
            // A cancelled save raises no alert, but the flag is cleared either way so that saving
            // can be tried again.
            if (!isCancellation(failure)) {
                setAlert(AlertState(QStringLiteral("save server"), failure));
            }
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    if (onChanged) {
        co_await onChanged();
    }
    // Checked a second time because the callback may have deleted this object. The flag is cleared
    // before saved, whose receiver closes the form.
    if (self) {
        setSaving(false);
        Q_EMIT saved();
    }
}

} // namespace kelvra
