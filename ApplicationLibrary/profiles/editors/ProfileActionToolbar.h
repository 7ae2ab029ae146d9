#pragma once
// The bottom bar of the profile settings sheet: the content button ("View Content" opening the
// editor window read-only for a remote profile, "Edit Content" editable for the others), then
// Cancel and Save. Save is disabled while a save runs or nothing changed; pressing it raises
// isLoading and saves the edited profile.

#include "Library/storage/Profile.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QPushButton;

namespace kelvra {

class EditProfileViewModel;
class ExtensionEnvironments;

class ProfileActionToolbar : public QWidget {
    Q_OBJECT

public:
    // `profile` reads the edited profile as it is now.
    ProfileActionToolbar(ExtensionEnvironments& environments, std::function<Profile()> profile,
                         EditProfileViewModel* viewModel, QWidget* parent = nullptr);

    QPushButton* contentButton() const { return m_content; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* saveButton() const { return m_save; }

Q_SIGNALS:
    void cancelled();

private:
    void openContent();
    void save();
    void updateSave();

    QPointer<ExtensionEnvironments> m_environments;
    std::function<Profile()> m_profile;
    QPointer<EditProfileViewModel> m_viewModel;
    QPushButton* m_content;
    QPushButton* m_cancel;
    QPushButton* m_save;
};

} // namespace kelvra
