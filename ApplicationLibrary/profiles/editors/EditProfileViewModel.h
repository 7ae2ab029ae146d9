#pragma once
// The state of the profile settings screen: whether the edited profile holds unstored
// changes, and the save, delete and remote update of it (each reporting a failure as the
// alert). Main thread only.

#include "ApplicationLibrary/foundation/BaseViewModel.h"
#include "Library/storage/Profile.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace kelvra {

class ExtensionEnvironments;

class EditProfileViewModel : public BaseViewModel {
    Q_OBJECT
    Q_PROPERTY(bool isChanged READ isChanged NOTIFY isChangedChanged)

public:
    // What a save does after the record is stored; tests replace the schedule.
    struct Environment {
        std::function<QCoro::Task<void>()> configureUpdates;
        static Environment standard();
    };

    explicit EditProfileViewModel(Environment environment = Environment::standard(), QObject* parent = nullptr);

    bool isChanged() const { return m_changed; }
    void markAsChanged();

    // Stores the profile, re-plans the remote updates and lets a running engine reload it;
    // then clears the flags and sends profileUpdate. A failure leaves the alert "save
    // profile", isChanged set and isLoading cleared, so Save can be pressed again.
    QCoro::Task<void> saveProfile(Profile profile, ExtensionEnvironments& environments);
    // Removes the profile, sends profileUpdate and calls `dismiss`.
    QCoro::Task<void> deleteProfile(Profile profile, ExtensionEnvironments& environments, std::function<void()> dismiss);
    // Downloads a remote profile again (the caller raised isLoading).
    QCoro::Task<void> updateProfile(Profile profile, ExtensionEnvironments& environments);

Q_SIGNALS:
    void isChangedChanged();

private:
    void setChanged(bool changed);

    Environment m_environment;
    bool m_changed = false;
};

} // namespace kelvra
