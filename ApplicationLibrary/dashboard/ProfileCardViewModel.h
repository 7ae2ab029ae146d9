#pragma once
// The state of the profile card: which of its sheets is shown, the profile being edited, a
// running remote update, the card's alert and its share state. It lives as long as the card.

#include "Library/core/AlertState.h"
#include "Library/storage/Profile.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

namespace kelvra {

class ExtensionEnvironments;
class ProfileShareState;

class ProfileCardViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showNewProfile READ showNewProfile WRITE setShowNewProfile NOTIFY showNewProfileChanged)
    Q_PROPERTY(bool showProfilePicker READ showProfilePicker WRITE setShowProfilePicker NOTIFY showProfilePickerChanged)
    Q_PROPERTY(bool isUpdating READ isUpdating WRITE setUpdating NOTIFY isUpdatingChanged)

public:
    explicit ProfileCardViewModel(QObject* parent = nullptr);

    bool showNewProfile() const { return m_showNewProfile; }
    void setShowNewProfile(bool shown);
    bool showProfilePicker() const { return m_showProfilePicker; }
    void setShowProfilePicker(bool shown);
    bool isUpdating() const { return m_isUpdating; }
    void setUpdating(bool updating);
    const std::optional<AlertState>& alert() const { return m_alert; }
    void setAlert(std::optional<AlertState> alert);
    const std::optional<Profile>& profileToEdit() const { return m_profileToEdit; }
    void setProfileToEdit(std::optional<Profile> profile);
    ProfileShareState* sharing() const { return m_sharing; }

    // The update button: marks the card busy at once, then updates.
    void startUpdate(const Profile& profile, ExtensionEnvironments* environments);
    // Downloads the remote profile again; on success tells the dashboard (profileUpdate),
    // on failure shows "update remote profile". isUpdating is false afterwards either way.
    QCoro::Task<void> updateProfile(Profile profile, ExtensionEnvironments* environments);

Q_SIGNALS:
    void showNewProfileChanged();
    void showProfilePickerChanged();
    void isUpdatingChanged();
    void alertChanged();
    void profileToEditChanged();

private:
    bool m_showNewProfile = false;
    bool m_showProfilePicker = false;
    bool m_isUpdating = false;
    std::optional<AlertState> m_alert;
    std::optional<Profile> m_profileToEdit;
    ProfileShareState* m_sharing;
};

} // namespace kelvra
