/*
 * Runs the steps behind a profile's settings as coroutines, one after another, so that a failing
 * step skips those after it. The profile is passed by value, while the model and the environments
 * are held by guarded pointers, since either may be destroyed during an await. saveProfile and
 * updateProfile clear a loading flag they do not raise themselves, so the caller raises it first.
 */
#include "ApplicationLibrary/profiles/editors/EditProfileViewModel.h"

#include "ApplicationLibrary/profiles/ProfileUpdateTask.h"
#include "ApplicationLibrary/profiles/editors/ProfileUpdated.h"
#include "Library/core/CancellableSleep.h"
#include "Library/storage/ProfileManager.h"
#include "Library/tunnel/ExtensionEnvironments.h"

#include <QPointer>

namespace kelvra {

EditProfileViewModel::Environment EditProfileViewModel::Environment::standard()
{
    return { [] { return ProfileUpdateTask::configure(); } };
}

EditProfileViewModel::EditProfileViewModel(Environment environment, QObject* parent)
    : BaseViewModel(parent), m_environment(std::move(environment))
{
}

void EditProfileViewModel::setChanged(bool changed)
{
    if (m_changed != changed) {
        m_changed = changed;
        Q_EMIT isChangedChanged();
    }
}

void EditProfileViewModel::markAsChanged() { setChanged(true); }

QCoro::Task<void> EditProfileViewModel::saveProfile(Profile profile, ExtensionEnvironments& environments)
{
    QPointer<EditProfileViewModel> self(this);
    QPointer<ExtensionEnvironments> env(&environments);
    // Copied before the first await, because m_environment goes away with the model.
    const auto configureUpdates = m_environment.configureUpdates;
    try {
        // Nothing is rolled back: if a later step throws, the record stays stored while the change
        // flag stays set, and another save runs every step again.
        co_await ProfileManager::update(profile);
        co_await configureUpdates();
        if (env) {
            co_await onProfileUpdated(profile, *env);
        }
    } catch (...) {
        if (self) {
            self->setAlert(AlertState(QStringLiteral("save profile"), std::current_exception()));
            self->setLoading(false);
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    // The flags are cleared before the signal, so its handlers find the model settled; self is not
    // used afterwards, so they may destroy it.
    self->setChanged(false);
    self->setLoading(false);
    if (env) {
        Q_EMIT env->profileUpdate();
    }
}

QCoro::Task<void> EditProfileViewModel::deleteProfile(Profile profile, ExtensionEnvironments& environments, std::function<void()> dismiss)
{
    QPointer<EditProfileViewModel> self(this);
    QPointer<ExtensionEnvironments> env(&environments);
    try {
        // Without an ID there is nothing to remove; that counts as success, and the signal and
        // `dismiss` still follow.
        if (profile.id) {
            co_await ProfileManager::remove(*profile.id);
        }
    } catch (...) {
        if (self) {
            self->setAlert(AlertState(QStringLiteral("delete profile"), std::current_exception()));
        }
        co_return;
    }
    if (env) {
        Q_EMIT env->profileUpdate();
    }
    // Tested after the signal, as one of its handlers may have destroyed the model.
    if (self && dismiss) {
        dismiss();
    }
}

QCoro::Task<void> EditProfileViewModel::updateProfile(Profile profile, ExtensionEnvironments& environments)
{
    QPointer<EditProfileViewModel> self(this);
    QPointer<ExtensionEnvironments> env(&environments);
    try {
        co_await sleepFor(std::chrono::milliseconds(100));
        co_await profile.updateRemoteProfile();
    } catch (...) {
        if (self) {
            self->setAlert(AlertState(QStringLiteral("update remote profile"), std::current_exception()));
            self->setLoading(false);
        }
        co_return;
    }
    // Sent even when the model is gone, and, unlike in a save, while the loading flag is still
    // set.
    if (env) {
        Q_EMIT env->profileUpdate();
    }
    if (self) {
        self->setLoading(false);
    }
}

} // namespace kelvra
