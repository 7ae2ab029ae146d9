/*
 * Holds what the profile card shows and announces changes by signal; the flag setters and the
 * edited profile stay silent when the value is unchanged. startUpdate raises isUpdating and enters
 * the updateProfile coroutine, which lowers it on success and on failure. Failures of the update
 * and alerts from the share state both end in setAlert, so the card holds one alert at a time.
 */
#include "ApplicationLibrary/dashboard/ProfileCardViewModel.h"

#include "ApplicationLibrary/dashboard/DashboardWords.h"
#include "ApplicationLibrary/dashboard/ProfileShareState.h"
#include "Library/tunnel/ExtensionEnvironments.h"

#include <QPointer>

namespace kelvra {

ProfileCardViewModel::ProfileCardViewModel(QObject* parent)
    : QObject(parent)
    , m_sharing(new ProfileShareState([this](AlertState alert) { setAlert(std::move(alert)); }, this))
{
}

void ProfileCardViewModel::setShowNewProfile(bool shown)
{
    if (m_showNewProfile != shown) {
        m_showNewProfile = shown;
        Q_EMIT showNewProfileChanged();
    }
}

void ProfileCardViewModel::setShowProfilePicker(bool shown)
{
    if (m_showProfilePicker != shown) {
        m_showProfilePicker = shown;
        Q_EMIT showProfilePickerChanged();
    }
}

void ProfileCardViewModel::setUpdating(bool updating)
{
    if (m_isUpdating != updating) {
        m_isUpdating = updating;
        Q_EMIT isUpdatingChanged();
    }
}

void ProfileCardViewModel::setAlert(std::optional<AlertState> alert)
{
    // No comparison here, unlike the other setters: the same failure twice in a row is announced
    // twice.
    m_alert = std::move(alert);
    Q_EMIT alertChanged();
}

void ProfileCardViewModel::setProfileToEdit(std::optional<Profile> profile)
{
    if (m_profileToEdit != profile) {
        m_profileToEdit = std::move(profile);
        Q_EMIT profileToEditChanged();
    }
}

void ProfileCardViewModel::startUpdate(const Profile& profile, ExtensionEnvironments* environments)
{
    setUpdating(true);
    updateProfile(profile, environments);
}

QCoro::Task<void> ProfileCardViewModel::updateProfile(Profile profile, ExtensionEnvironments* environments)
{
    // Both objects can be destroyed while the download is suspended, so after co_await they are
    // reached only through these guards.
    QPointer<ProfileCardViewModel> self(this);
    QPointer<ExtensionEnvironments> guardedEnvironments(environments);
    try {
        co_await profile.updateRemoteProfile();
    } catch (...) {
        if (self) {
            self->setAlert(AlertState(DashboardWords::updateRemoteProfile, std::current_exception()));
            self->setUpdating(false);
        }
        co_return;
    }
    if (guardedEnvironments) {
        Q_EMIT guardedEnvironments->profileUpdate();
    }
    // Tested after the signal above, since a slot run by it may have destroyed this object.
    if (self) {
        self->setUpdating(false);
    }
}

} // namespace kelvra
