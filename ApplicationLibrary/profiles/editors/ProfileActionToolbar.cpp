/*
 * Builds the bar and ties its buttons to the edited profile and its view model. The profile is
 * read through a callback at each press, so opening and saving work on its current state, not on a
 * copy from construction. Save follows two signals of the view model, loading and changed, which
 * both end in updateSave.
 */
#include "ApplicationLibrary/profiles/editors/ProfileActionToolbar.h"

#include "ApplicationLibrary/foundation/KelvraWindowGroup.h"
#include "ApplicationLibrary/profiles/editors/EditProfileContentContext.h"
#include "ApplicationLibrary/profiles/editors/EditProfileViewModel.h"
#include "ApplicationLibrary/profiles/editors/ProfileFormFields.h"
#include "ApplicationLibrary/profiles/editors/ProfileWords.h"
#include "Library/tunnel/ExtensionEnvironments.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvra {
// The callback is called right here, so it must be usable already. The kind is read once: the
// content button's label does not follow a later change.
ProfileActionToolbar::ProfileActionToolbar(ExtensionEnvironments& environments, std::function<Profile()> profile,
                                           EditProfileViewModel* viewModel, QWidget* parent)
    : QWidget(parent), m_environments(&environments), m_profile(std::move(profile)), m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("profileActionToolbar"));
    const bool remote = m_profile().type == ProfileType::remote;
    m_content = ProfileFormFields::barButton(QStringLiteral("profileActionToolbar.content"), remote ? QStringLiteral("View Content") : QStringLiteral("Edit Content"));
    m_cancel = ProfileFormFields::barButton(QStringLiteral("profileActionToolbar.cancel"), QStringLiteral("Cancel"));
    m_save = ProfileFormFields::barButton(QStringLiteral("profileActionToolbar.save"), QStringLiteral("Save"));
    // barButton turns autoDefault off, which leaves Save as the one button here that Enter presses
    // in a dialog.
    m_save->setDefault(true);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    auto* row = new QWidget;
    row->setAutoFillBackground(true);
    row->setBackgroundRole(QPalette::Window);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setSpacing(12);
    rowLayout->addWidget(m_content);
    rowLayout->addStretch(1);
    rowLayout->addWidget(m_cancel);
    rowLayout->addWidget(m_save);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(divider);
    layout->addWidget(row);

    connect(m_content, &QPushButton::clicked, this, &ProfileActionToolbar::openContent);
    connect(m_cancel, &QPushButton::clicked, this, &ProfileActionToolbar::cancelled);
    connect(m_save, &QPushButton::clicked, this, &ProfileActionToolbar::save);
    connect(viewModel, &BaseViewModel::isLoadingChanged, this, &ProfileActionToolbar::updateSave);
    connect(viewModel, &EditProfileViewModel::isChangedChanged, this, &ProfileActionToolbar::updateSave);
    updateSave();
}

// A profile without an id is not stored yet and has nothing to open, so the press does nothing;
// the same goes for a window group that is not there.
void ProfileActionToolbar::openContent()
{
    const Profile profile = m_profile();
    auto* group = KelvraWindowGroup<EditProfileContentContext>::shared();
    if (!profile.id || !group) {
        return;
    }
    group->open({ *profile.id, profile.type == ProfileType::remote });
}

// Both pointers are guarded because the bar does not own these objects. Loading is raised before
// the save starts, so that updateSave disables the button and a second press stops at the check
// above.
void ProfileActionToolbar::save()
{
    if (!m_viewModel || !m_environments || !m_save->isEnabled()) {
        return;
    }
    m_viewModel->setLoading(true);
    m_viewModel->saveProfile(m_profile(), *m_environments);
}

// Enabled only with a living view model that is idle and has changes: changed while loading gives
// disabled, and so does idle without changes.
void ProfileActionToolbar::updateSave()
{
    m_save->setEnabled(m_viewModel && !m_viewModel->isLoading() && m_viewModel->isChanged());
}

} // namespace kelvra
