/*
 * Shows the selected profile and runs the actions on it. The list and the selection are bindings
 * owned elsewhere; a change of either calls refresh(), which finds the selected entry again and
 * rebuilds what depends on it. Buttons for a new profile, the picker and the editor do not open
 * sheets themselves: they set state in the view model, whose change signals call the present
 * methods. When a sheet finishes, that state is reset so that it can be opened again. An update in
 * progress disables the whole content and turns the update icon.
 */
#include "ApplicationLibrary/dashboard/ProfileCard.h"

#include "ApplicationLibrary/dashboard/DashboardCard.h"
#include "ApplicationLibrary/dashboard/DashboardCardHeader.h"
#include "ApplicationLibrary/dashboard/DashboardIconButton.h"
#include "ApplicationLibrary/dashboard/DashboardWords.h"
#include "ApplicationLibrary/dashboard/ProfileCardViewModel.h"
#include "ApplicationLibrary/dashboard/ProfileDetailsRow.h"
#include "ApplicationLibrary/dashboard/ProfilePickerSheet.h"
#include "ApplicationLibrary/dashboard/ProfileSelectorButton.h"
#include "ApplicationLibrary/dashboard/ProfileShareMenu.h"
#include "ApplicationLibrary/dashboard/ProfileSharePresenter.h"
#include "ApplicationLibrary/dashboard/ProfileShareState.h"
#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/NavigationSheet.h"
#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "ApplicationLibrary/profiles/editors/EditProfileView.h"
#include "ApplicationLibrary/profiles/editors/NewProfileMenuView.h"
#include "ApplicationLibrary/qr/QRScannerModule.h"
#include "Library/tunnel/ExtensionEnvironments.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace kelvra {

namespace {

// Duration in milliseconds of one full turn of the update icon.
constexpr int kTurnMs = 1000;

} // namespace

// Builds the widgets once; later changes only show, hide or refill them. The view model is created
// in the initialiser list because makeHeader() and makeActions() already connect to it.
ProfileCard::ProfileCard(ExtensionEnvironments& environments, KelvraBinding<QList<ProfilePreview>> profileList,
    KelvraBinding<qint64> selectedProfileID, QWidget* parent)
    : DashboardCardView(QString(), false, new QWidget, parent)
    , m_environments(environments)
    , m_profileList(std::move(profileList))
    , m_selectedProfileID(std::move(selectedProfileID))
    , m_viewModel(new ProfileCardViewModel(this))
{
    setObjectName(QStringLiteral("dashboard.card.profile"));
    auto* column = new QVBoxLayout(cardContent());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(makeHeader());

    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(12);
    m_empty = new QLabel(DashboardWords::standard(DashboardWords::emptyProfiles));
    m_empty->setObjectName(QStringLiteral("dashboard.profile.empty"));
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setContentsMargins(0, 8, 0, 8);
    FormTextStyle::makeSecondary(m_empty);
    bodyLayout->addWidget(m_empty);
    // Starts without a name; the refresh() at the end of the constructor sets the real one.
    m_selector = new ProfileSelectorButton(std::nullopt);
    bodyLayout->addWidget(m_selector);
    // m_selected and its layout must exist before makeActions() runs, because that method adds the
    // details row to this layout itself. The row therefore lands above the actions, which are
    // added only when the method returns.
    m_selected = new QWidget;
    m_selected->setObjectName(QStringLiteral("dashboard.profile.selected"));
    auto* selectedLayout = new QVBoxLayout(m_selected);
    selectedLayout->setContentsMargins(0, 0, 0, 0);
    selectedLayout->setSpacing(12);
    selectedLayout->addWidget(makeActions());
    bodyLayout->addWidget(m_selected);
    column->addWidget(body);

    // Both lambdas are evaluated when the presenter calls them, so sharing uses the selection of
    // that moment. Without a selection the presenter gets a default ProfilePreview.
    m_sharePresenter = new ProfileSharePresenter(this, m_viewModel->sharing(), ProfileShareHost::card,
        [this] { return selectedProfile().value_or(ProfilePreview()); }, [this]() -> QWidget* { return m_share; });
    m_alerts = AlertPresenter::attach(this, m_viewModel);

    connect(m_selector, &ProfileSelectorButton::pickerRequested, m_viewModel, [this] { m_viewModel->setShowProfilePicker(true); });
    connect(m_viewModel, &ProfileCardViewModel::showNewProfileChanged, this, &ProfileCard::presentNewProfile);
    connect(m_viewModel, &ProfileCardViewModel::showProfilePickerChanged, this, &ProfileCard::presentPicker);
    connect(m_viewModel, &ProfileCardViewModel::profileToEditChanged, this, &ProfileCard::presentEditor);
    connect(m_viewModel, &ProfileCardViewModel::isUpdatingChanged, this, &ProfileCard::followUpdating);
    // Both bindings are watched because the selected entry depends on both: a renamed profile
    // changes the list alone, a switch changes the id alone.
    m_profileList.onChange(this, [this] { refresh(); });
    m_selectedProfileID.onChange(this, [this] { refresh(); });
    refresh();
}

QWidget* ProfileCard::makeHeader()
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new DashboardCardHeader(QStringLiteral("doc.text.fill"), DashboardWords::profile));
    row->addStretch(1);
    m_newProfile = new DashboardIconButton(QStringLiteral("plus"));
    m_newProfile->setObjectName(QStringLiteral("dashboard.profile.new"));
    connect(m_newProfile, &QAbstractButton::clicked, m_viewModel, [this] { m_viewModel->setShowNewProfile(true); });
    row->addWidget(m_newProfile);
    return header;
}

// Creates the details row and the action row. Only the action row is returned; the details row is
// placed in m_selected here and stays empty until refresh() fills it.
QWidget* ProfileCard::makeActions()
{
    m_info = new QWidget;
    m_info->setObjectName(QStringLiteral("dashboard.profile.info"));
    auto* infoLayout = new QHBoxLayout(m_info);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    m_selected->layout()->addWidget(m_info);

    m_actions = new QWidget;
    m_actions->setObjectName(QStringLiteral("dashboard.profile.actions"));
    auto* row = new QHBoxLayout(m_actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_edit = new DashboardIconButton(QStringLiteral("pencil"));
    m_edit->setObjectName(QStringLiteral("dashboard.profile.edit"));
    m_edit->setAccessibleName(DashboardWords::standard(DashboardWords::edit));
    connect(m_edit, &QAbstractButton::clicked, this, [this] {
        // The selection is looked up at the click rather than captured, so the button follows
        // later switches; with no selection the click does nothing.
        if (const std::optional<ProfilePreview> selected = selectedProfile()) {
            m_viewModel->setProfileToEdit(selected->origin);
        }
    });
    m_update = new DashboardIconButton(QStringLiteral("arrow.clockwise"));
    m_update->setObjectName(QStringLiteral("dashboard.profile.update"));
    m_update->setAccessibleName(DashboardWords::standard(DashboardWords::update));
    connect(m_update, &QAbstractButton::clicked, this, [this] {
        // Checks isUpdating() as well as the selection, so a second update cannot be started from
        // here while one runs, whatever the state of the button.
        if (const std::optional<ProfilePreview> selected = selectedProfile(); selected && !m_viewModel->isUpdating()) {
            m_viewModel->startUpdate(selected->origin, &m_environments);
        }
    });
    m_share = new DashboardIconButton(QStringLiteral("square.and.arrow.up"));
    m_share->setObjectName(QStringLiteral("dashboard.profile.share"));
    m_share->setAccessibleName(DashboardWords::standard(DashboardWords::share));
    m_shareMenu = new QMenu(this);
    m_shareMenu->setObjectName(QStringLiteral("dashboard.profile.shareMenu"));
    // Refilled each time it opens, so the entries match the selection and sharing state of that
    // moment.
    connect(m_shareMenu, &QMenu::aboutToShow, this, &ProfileCard::fillShareMenu);
    m_share->setMenu(m_shareMenu);
    row->addWidget(m_edit);
    row->addWidget(m_update);
    row->addWidget(m_share);
    row->addStretch(1);

    // Runs from 0 to 360 degrees in a steady loop until stopped: 250 ms into a turn the icon
    // stands at 90 degrees. Both ends look the same, so the repeat shows no jump.
    m_turn = new QVariantAnimation(this);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(kTurnMs);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, m_update, [this](const QVariant& value) { m_update->setRotation(value.toReal()); });
    return m_actions;
}

// Searches the list in order on each call and returns a copy. With ids 3 and 7 in the list,
// selection 7 gives the second entry and selection 9 gives none.
std::optional<ProfilePreview> ProfileCard::selectedProfile() const
{
    const qint64 id = m_selectedProfileID.value();
    for (const ProfilePreview& entry : m_profileList.value()) {
        if (entry.id == id) {
            return entry;
        }
    }
    return std::nullopt;
}

// Looks the picker up inside its sheet, so no separate pointer has to be kept valid; null while no
// picker sheet exists.
ProfilePickerSheet* ProfileCard::picker() const
{
    return m_pickerSheet ? m_pickerSheet->findChild<ProfilePickerSheet*>() : nullptr;
}

// Puts the card in one of three states: an empty list shows only the empty label; a list without
// the selected id shows the selector with no name; a match shows the selector, details and
// actions.
void ProfileCard::refresh()
{
    const bool empty = m_profileList.value().isEmpty();
    const std::optional<ProfilePreview> selected = selectedProfile();
    m_empty->setVisible(empty);
    m_selector->setVisible(!empty);
    // The name as stored; "Select Profile" is shown as it is, like a name.
    m_selector->setSelectedName(selected ? std::optional<QString>(selected->name) : std::nullopt);
    m_selected->setVisible(!empty && selected.has_value());
    // The old details row may remain in place here, but its container has just been hidden.
    if (!selected) {
        return;
    }
    QLayout* infoLayout = m_info->layout();
    // takeAt() hands over the layout item but does not delete its widget, so both are deleted.
    // Deleting at once, not later, keeps the old row out of the size computed below.
    while (QLayoutItem* item = infoLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    infoLayout->addWidget(new ProfileDetailsRow(*selected, ProfileDetailsRow::WordColour::primary));
    // Only a remote profile can be updated, so other types do not show the button.
    m_update->setVisible(selected->type == ProfileType::remote);
    fillShareMenu();
    // The new details line changes the card's height: the grid lays the card out again.
    infoLayout->activate();
    // The height is fixed from the size hint after the layout was activated with the new row;
    // taken earlier, it could still reflect the old one. Invalidating the content layout then
    // drops its cached sizes, and updateGeometry() tells the parent layout.
    m_info->setFixedHeight(m_info->sizeHint().height());
    cardContent()->layout()->invalidate();
    updateGeometry();
}

// Clearing first keeps repeated calls from piling up entries, and leaves the menu empty when
// nothing is selected.
void ProfileCard::fillShareMenu()
{
    m_shareMenu->clear();
    if (const std::optional<ProfilePreview> selected = selectedProfile()) {
        ProfileShareMenu::fill(m_shareMenu, *selected, m_viewModel->sharing(), ProfileShareHost::card);
    }
}

// Runs at the start and at the end of an update, and derives everything from isUpdating() so that
// both directions stay in step.
void ProfileCard::followUpdating()
{
    const bool updating = m_viewModel->isUpdating();
    // Every control of the card waits for the update.
    cardContent()->setEnabled(!updating);
    m_update->setEnabled(!updating);
    if (updating) {
        m_turn->start();
    } else {
        m_turn->stop();
        // Stopping leaves the icon at its last angle, for example 144 degrees after 400 ms of a
        // turn, so it is set upright again.
        m_update->setRotation(0);
    }
}

// Called when the flag rises and when it falls. The test lets only a raised flag through, and only
// while no sheet exists, so a repeated signal cannot stack a second one.
void ProfileCard::presentNewProfile()
{
    if (!m_viewModel->showNewProfile() || m_newProfileSheet) {
        return;
    }
    // "Scan QR Code" opens the camera scanner, loaded at that moment.
    auto* menu = new NewProfileMenuView(m_environments, &QRScannerModule::present);
    auto* container = new NavigationSheet(std::nullopt, NavigationSheet::SheetSize::large, false, {}, menu);
    m_newProfileSheet = new PlatformSheet(container, PlatformSheetSize::standard(), this);
    m_newProfileSheet->setObjectName(QStringLiteral("dashboard.profile.newProfileSheet"));
    // The sheet deletes itself on closing; m_newProfileSheet is a QPointer and then becomes null,
    // which allows the next one.
    m_newProfileSheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu, &NewProfileMenuView::dismissRequested, m_newProfileSheet, [menu] { PlatformSheet::dismiss(menu); });
    QPointer<ExtensionEnvironments> environments(&m_environments);
    QPointer<ProfileCardViewModel> model(m_viewModel);
    // finished arrives however the dialog ends. Lowering the flag calls presentNewProfile() again,
    // which returns at its first test.
    connect(m_newProfileSheet, &QDialog::finished, this, [environments, model] {
        if (model) {
            model->setShowNewProfile(false);
        }
        // Whether or not a profile was made: the dashboard lists again.
        if (environments) {
            Q_EMIT environments->profileUpdate();
        }
    });
    // open() returns at once, so the outcome is handled in the finished connection and not after
    // this line.
    m_newProfileSheet->open();
}

// Follows the same flag and sheet pattern as presentNewProfile(), but announces nothing on
// closing: the picker gets this card's own bindings, so a choice is written directly to the shared
// selection.
void ProfileCard::presentPicker()
{
    if (!m_viewModel->showProfilePicker() || m_pickerSheet) {
        return;
    }
    // m_pickerEnvironment is read when the sheet is built, so a call to setPickerEnvironment()
    // affects the next picker, not an open one.
    auto* picker = new ProfilePickerSheet(m_environments, m_profileList, m_selectedProfileID, m_pickerEnvironment);
    auto* container = new NavigationSheet(DashboardWords::standard(DashboardWords::profiles), NavigationSheet::SheetSize::large, false, {},
        picker);
    m_pickerSheet = new PlatformSheet(container, PlatformSheetSize::compact(), this);
    m_pickerSheet->setObjectName(QStringLiteral("dashboard.profile.pickerSheet"));
    m_pickerSheet->setWindowTitle(DashboardWords::standard(DashboardWords::profiles));
    m_pickerSheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(picker, &ProfilePickerSheet::dismissRequested, m_pickerSheet, [picker] { PlatformSheet::dismiss(picker); });
    QPointer<ProfileCardViewModel> model(m_viewModel);
    connect(m_pickerSheet, &QDialog::finished, this, [model] {
        if (model) {
            model->setShowProfilePicker(false);
        }
    });
    m_pickerSheet->open();
}

// Here the state is the profile itself instead of a flag: a value opens the editor, and none means
// closed.
void ProfileCard::presentEditor()
{
    const std::optional<Profile>& profile = m_viewModel->profileToEdit();
    if (!profile || m_editorSheet) {
        return;
    }
    auto* editor = new EditProfileView(*profile, m_environments);
    auto* container = new NavigationSheet(std::nullopt, NavigationSheet::SheetSize::large, false, {}, editor);
    m_editorSheet = new PlatformSheet(container, PlatformSheetSize::standard(), this);
    m_editorSheet->setObjectName(QStringLiteral("dashboard.profile.editorSheet"));
    m_editorSheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(editor, &EditProfileView::dismissRequested, m_editorSheet, [editor] { PlatformSheet::dismiss(editor); });
    QPointer<ProfileCardViewModel> model(m_viewModel);
    connect(m_editorSheet, &QDialog::finished, this, [model] {
        if (model) {
            // Emptied on closing, since a value left behind would still mark the profile as being
            // edited after its sheet is gone.
            model->setProfileToEdit(std::nullopt);
        }
    });
    m_editorSheet->open();
}

} // namespace kelvra
