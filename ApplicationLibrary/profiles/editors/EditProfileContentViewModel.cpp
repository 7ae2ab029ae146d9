/*
 * Loads a profile's text, tracks edits to it and writes it back in coroutines, which may resume
 * after the model is gone or its text has moved on. The member coroutines therefore hold a guarded
 * pointer to the model and compare what they started with, a generation number or the text, with
 * the present state before they apply a result. Saving does nothing until a load has supplied the
 * profile.
 */
#include "ApplicationLibrary/profiles/editors/EditProfileContentViewModel.h"

#include "ApplicationLibrary/profiles/editors/ProfileEditorError.h"
#include "Library/storage/ProfileManager.h"

#include <QPointer>

namespace kelvra {
namespace {

struct Loaded {
    Profile profile;
    QString content;
};

// Takes the ID by value and touches no model state, so it can finish after the model is destroyed.
// A missing ID and an ID without a stored profile both end as exceptions, which loadContent turns
// into the alert.
QCoro::Task<Loaded> lookUp(std::optional<qint64> id)
{
    if (!id) {
        throw ProfileEditorError::contextDestroyed();
    }
    std::optional<Profile> profile = co_await ProfileManager::get(*id);
    if (!profile) {
        throw ProfileEditorError::profileMissing();
    }
    QString content = co_await profile->readAsync();
    co_return Loaded { std::move(*profile), std::move(content) };
}

} // namespace

EditProfileContentViewModel::EditProfileContentViewModel(std::optional<qint64> profileID, QObject* parent)
    : BaseViewModel(parent), m_profileID(profileID), m_validation(new ConfigurationValidation(this))
{
    connect(m_validation, &ConfigurationValidation::configurationErrorChanged, this,
        &EditProfileContentViewModel::configurationErrorChanged);
    setLoading(true);
}

void EditProfileContentViewModel::setProfileContent(const QString& content)
{
    // This also ends the round trip with an editor: writing back the text it was just given sends
    // no signal, so it is not taken for an edit.
    if (m_content == content) {
        return;
    }
    m_content = content;
    Q_EMIT profileContentChanged();
}

void EditProfileContentViewModel::setChanged(bool changed)
{
    if (m_changed != changed) {
        m_changed = changed;
        Q_EMIT isChangedChanged();
    }
}

QCoro::Task<void> EditProfileContentViewModel::loadContent()
{
    QPointer<EditProfileContentViewModel> self(this);
    // Remembered to detect a reset: a load begun at 0 finds 1 after one reset and leaves text,
    // alert and loading flag to the newer load.
    const quint64 generation = m_generation;
    std::exception_ptr failure;
    std::optional<Loaded> loaded;
    try {
        loaded = co_await lookUp(m_profileID);
    } catch (...) {
        failure = std::current_exception();
    }
    // A reset meanwhile starts the model afresh; this load belongs to the old one.
    if (!self || self->m_generation != generation) {
        co_return;
    }
    if (loaded) {
        self->m_profile = std::move(loaded->profile);
        Q_EMIT self->profileChanged();
        self->setProfileContent(loaded->content);
    } else {
        self->setAlert(AlertState(QStringLiteral("load profile content"), failure));
    }
    self->setLoading(false);
}

void EditProfileContentViewModel::markAsChanged()
{
    setChanged(true);
    scheduleValidation();
}

void EditProfileContentViewModel::scheduleValidation()
{
    QPointer<EditProfileContentViewModel> self(this);
    m_validation->schedule([self] { return self ? self->m_content : QString(); });
}

QCoro::Task<void> EditProfileContentViewModel::saveContent()
{
    if (!m_profile) {
        co_return;
    }
    QPointer<EditProfileContentViewModel> self(this);
    // Copies, because a reset or further typing can change both members while the write is
    // awaited.
    const Profile profile = *m_profile;
    const QString content = m_content;
    try {
        co_await profile.writeAsync(content);
    } catch (...) {
        if (self) {
            self->setAlert(AlertState(QStringLiteral("save profile content"), std::current_exception()));
        }
        co_return;
    }
    // Typed on while the write ran: that text is not stored yet.
    if (self && self->m_content == content) {
        self->setChanged(false);
    }
}

QCoro::Task<void> EditProfileContentViewModel::formatConfiguration()
{
    QPointer<EditProfileContentViewModel> self(this);
    const QString text = m_content;
    std::optional<QString> formatted = co_await m_validation->format(text);
    // Only a result for the text still shown replaces it.
    if (!self || !formatted || self->m_content != text) {
        co_return;
    }
    self->setProfileContent(*formatted);
    // Set here as well, so that a formatted text counts as changed even when no view is listening
    // to mark it.
    self->setChanged(true);
}

void EditProfileContentViewModel::reset()
{
    // Comes first: raising the loading flag can make a visible view start a new load straight
    // away, and that load must read the new number or its own result would be dropped.
    ++m_generation;
    setLoading(true);
    m_profile.reset();
    Q_EMIT profileChanged();
    setProfileContent(QString());
    setChanged(false);
    // Cancelling after the signals above also stops a check that one of their handlers may have
    // scheduled.
    m_validation->cancel();
    m_validation->setConfigurationError(std::nullopt);
    setAlert(std::nullopt);
}

} // namespace kelvra
