#pragma once
// The profile settings sheet: the name and, by kind, the iCloud file name, or the URL, the
// auto-update switch and interval of a remote profile with when it was last updated; the
// content button, Cancel and Save at the bottom. The screen edits its own copy of the
// profile: every edited field marks it changed, Save stores the copy, Cancel drops it. The
// whole screen is disabled while a save runs.

#include "ApplicationLibrary/profiles/editors/EditProfileViewModel.h"
#include "Library/storage/Profile.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;

namespace kelvra {

class AlertPresenter;
class ExtensionEnvironments;
class FormSwitch;
class ProfileActionToolbar;

class EditProfileView : public QWidget {
    Q_OBJECT

public:
    EditProfileView(Profile profile, ExtensionEnvironments& environments,
                    EditProfileViewModel::Environment modelEnvironment = EditProfileViewModel::Environment::standard(),
                    QWidget* parent = nullptr);

    // The profile with the edits made so far.
    const Profile& profile() const { return m_profile; }
    EditProfileViewModel* viewModel() const { return m_viewModel; }
    ProfileActionToolbar* toolbar() const { return m_toolbar; }
    AlertPresenter* alertPresenter() const { return m_alerts; }

Q_SIGNALS:
    // Cancel: the presenter closes the sheet (a sheet closes itself as well).
    void dismissRequested();

private:
    QWidget* makeForm();
    void edited();

    Profile m_profile;
    EditProfileViewModel* m_viewModel;
    ProfileActionToolbar* m_toolbar = nullptr;
    QLabel* m_footer = nullptr;
    AlertPresenter* m_alerts = nullptr;
};

} // namespace kelvra
