#pragma once
// The profile card of the grid: the selected engine profile in a selector field that opens
// the profile picker, its type and update time, and its actions (edit, update a remote
// profile from its URL, share and save); "+" opens the new-profile menu. The list and the
// selection belong to the dashboard (bindings); choosing another profile writes the
// selection, which the grid applies.

#include "ApplicationLibrary/dashboard/DashboardCardView.h"
#include "ApplicationLibrary/dashboard/ProfilePickerViewModel.h"
#include "ApplicationLibrary/foundation/KelvraBinding.h"
#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "Library/storage/ProfilePreview.h"

#include <QList>
#include <QPointer>

#include <optional>

class QLabel;
class QMenu;
class QVariantAnimation;

namespace kelvra {

class AlertPresenter;
class DashboardIconButton;
class ExtensionEnvironments;
class ProfileCardViewModel;
class ProfilePickerSheet;
class ProfileSelectorButton;
class ProfileSharePresenter;

class ProfileCard : public DashboardCardView {
    Q_OBJECT

public:
    ProfileCard(ExtensionEnvironments& environments, KelvraBinding<QList<ProfilePreview>> profileList,
        KelvraBinding<qint64> selectedProfileID, QWidget* parent = nullptr);

    ProfileCardViewModel* viewModel() const { return m_viewModel; }
    // The first entry whose id is the selection; none when no entry has it.
    std::optional<ProfilePreview> selectedProfile() const;

    ProfileSelectorButton* selector() const { return m_selector; }
    DashboardIconButton* newProfileButton() const { return m_newProfile; }
    DashboardIconButton* editButton() const { return m_edit; }
    DashboardIconButton* updateButton() const { return m_update; }
    DashboardIconButton* shareButton() const { return m_share; }
    QMenu* shareMenu() const { return m_shareMenu; }
    QLabel* emptyLabel() const { return m_empty; }
    QWidget* infoRow() const { return m_info; }
    QWidget* actionRow() const { return m_actions; }
    ProfileSharePresenter* sharePresenter() const { return m_sharePresenter; }
    AlertPresenter* alertPresenter() const { return m_alerts; }
    PlatformSheet* newProfileSheet() const { return m_newProfileSheet; }
    PlatformSheet* pickerSheet() const { return m_pickerSheet; }
    PlatformSheet* editorSheet() const { return m_editorSheet; }
    ProfilePickerSheet* picker() const;

    // The store the picker uses; tests give one that fails.
    void setPickerEnvironment(ProfilePickerViewModel::Environment environment) { m_pickerEnvironment = std::move(environment); }

private:
    QWidget* makeHeader();
    QWidget* makeActions();
    void refresh();
    void fillShareMenu();
    void followUpdating();
    void presentNewProfile();
    void presentPicker();
    void presentEditor();

    ExtensionEnvironments& m_environments;
    KelvraBinding<QList<ProfilePreview>> m_profileList;
    KelvraBinding<qint64> m_selectedProfileID;
    ProfilePickerViewModel::Environment m_pickerEnvironment = ProfilePickerViewModel::Environment::standard();
    ProfileCardViewModel* m_viewModel;
    DashboardIconButton* m_newProfile = nullptr;
    QLabel* m_empty = nullptr;
    ProfileSelectorButton* m_selector = nullptr;
    QWidget* m_selected = nullptr;
    QWidget* m_info = nullptr;
    QWidget* m_actions = nullptr;
    DashboardIconButton* m_edit = nullptr;
    DashboardIconButton* m_update = nullptr;
    DashboardIconButton* m_share = nullptr;
    QMenu* m_shareMenu = nullptr;
    QVariantAnimation* m_turn = nullptr;
    ProfileSharePresenter* m_sharePresenter = nullptr;
    AlertPresenter* m_alerts = nullptr;
    QPointer<PlatformSheet> m_newProfileSheet;
    QPointer<PlatformSheet> m_pickerSheet;
    QPointer<PlatformSheet> m_editorSheet;
};

} // namespace kelvra
