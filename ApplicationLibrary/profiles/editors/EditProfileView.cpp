/*
 * Builds a form around the screen's own copy of a profile, with rows chosen by the profile's kind.
 * The callbacks of the editable fields write into the copy and then mark the view model changed.
 * The toolbar shares that view model and is given a callback returning the copy as it then stands.
 * Nothing is stored from here; the model's loading flag and alert come back to the screen as a
 * disabled form and a message.
 */
#include "ApplicationLibrary/profiles/editors/EditProfileView.h"

#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/foundation/FormRows.h"
#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/FormSwitch.h"
#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "ApplicationLibrary/foundation/RelativeDateFormat.h"
#include "ApplicationLibrary/profiles/editors/ProfileActionToolbar.h"
#include "ApplicationLibrary/profiles/editors/ProfileFormFields.h"
#include "ApplicationLibrary/profiles/editors/ProfileWords.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelvra {

using namespace ProfileFormFields;

EditProfileView::EditProfileView(Profile profile, ExtensionEnvironments& environments,
                                 EditProfileViewModel::Environment modelEnvironment, QWidget* parent)
    : QWidget(parent), m_profile(std::move(profile)), m_viewModel(new EditProfileViewModel(std::move(modelEnvironment), this))
{
    setObjectName(QStringLiteral("editProfile"));
    setWindowTitle(ProfileWords::standard(QStringLiteral("Edit Profile")));

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("editProfile.form"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The fields are filled once from m_profile. Code that changes the copy later by another way
    // has to update the fields itself.
    scroll->setWidget(makeForm());

    // The callback returns the profile by value, so typing after the call does not alter what the
    // toolbar received.
    m_toolbar = new ProfileActionToolbar(environments, [this] { return m_profile; }, m_viewModel);
    connect(m_toolbar, &ProfileActionToolbar::cancelled, this, [this] {
        // A handler must not delete this view directly, since `this` is used again right after the
        // signal; deleteLater is fine.
        Q_EMIT dismissRequested();
        PlatformSheet::dismiss(this);
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(sheetTitle(QStringLiteral("Edit Profile")));
    layout->addWidget(scroll, 1);
    layout->addWidget(m_toolbar);

    // Nothing responds while a save runs; the alert stays usable (it is its own window).
    connect(m_viewModel, &BaseViewModel::isLoadingChanged, this, [this, scroll] {
        const bool enabled = !m_viewModel->isLoading();
        scroll->setEnabled(enabled);
        m_toolbar->setEnabled(enabled);
    });
    m_alerts = AlertPresenter::attach(this, m_viewModel);
}

// Called while the constructor still runs: m_profile and m_viewModel, which the callbacks use, are
// already set, but m_toolbar is still null. A kind that is neither iCloud nor remote gets just the
// name and type rows.
QWidget* EditProfileView::makeForm()
{
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(16);

    auto* section = new FormSection;
    section->setObjectName(QStringLiteral("editProfile.section"));
    section->addRow(hiddenLabelsRow(ProfileWords::standard(QStringLiteral("Name")),
        textField(QStringLiteral("editProfile.name"), m_profile.name, QStringLiteral("Required"), [this](const QString& text) {
            m_profile.name = text;
            edited();
        })));
    QComboBox* type = profileTypePicker(m_profile.type);
    type->setObjectName(QStringLiteral("editProfile.type"));
    // It shows the kind; a stored profile's kind never changes.
    type->setEnabled(false);
    section->addRow(hiddenLabelsRow(ProfileWords::standard(QStringLiteral("Type")), type));

    if (m_profile.type == ProfileType::iCloud) {
        section->addRow(hiddenLabelsRow(ProfileWords::standard(QStringLiteral("Path")),
            textField(QStringLiteral("editProfile.path"), m_profile.path, QStringLiteral("Required"), [this](const QString& text) {
                m_profile.path = text;
                // The footer is created further down, after this row, so the callback must not run
                // before the form is complete.
                m_footer->setText(iCloudFooterText(text));
                edited();
            })));
    }
    if (m_profile.type == ProfileType::remote) {
        // An absent address and an empty one look the same here: both show an empty field.
        section->addRow(hiddenLabelsRow(ProfileWords::standard(QStringLiteral("URL")),
            textField(QStringLiteral("editProfile.url"), m_profile.remoteURL.value_or(QString()), QStringLiteral("Required"),
                [this](const QString& text) {
                    // An emptied field stores an empty address, not none.
                    m_profile.remoteURL = text;
                    edited();
                })));
        auto* autoUpdate = new FormSwitch;
        autoUpdate->setObjectName(QStringLiteral("editProfile.autoUpdate"));
        // Set before the connection is made, so that showing the stored value does not count as an
        // edit.
        autoUpdate->setChecked(m_profile.autoUpdate);
        connect(autoUpdate, &FormSwitch::toggled, this, [this](bool on) {
            m_profile.autoUpdate = on;
            edited();
        });
        section->addRow(hiddenLabelsRow(ProfileWords::standard(QStringLiteral("Auto Update")), autoUpdate));
        // The field gets a getter instead of a value, so it can ask for the interval the copy
        // holds now, not the one it held when the form was built.
        section->addRow(hiddenLabelsRow(ProfileWords::standard(QStringLiteral("Auto Update Interval")),
            intervalField(QStringLiteral("editProfile.autoUpdateInterval"), [this] { return m_profile.autoUpdateInterval; },
                [this](qint32 minutes) {
                    m_profile.autoUpdateInterval = minutes;
                    edited();
                })));
    }
    column->addWidget(section);
    // The same condition as for the path row, whose callback writes to the footer: the two have to
    // exist together.
    if (m_profile.type == ProfileType::iCloud) {
        m_footer = footerLabel(QStringLiteral("editProfile.footer"));
        m_footer->setText(iCloudFooterText(m_profile.path));
        column->addWidget(m_footer);
    }
    if (m_profile.type == ProfileType::remote) {
        // A profile never downloaded since it was stored has no date; the row says so.
        const QString updated = m_profile.lastUpdated ? RelativeDateFormat::format(*m_profile.lastUpdated)
                                                      : ProfileWords::standard(QStringLiteral("Never"));
        // The text is fixed when the form is built; a download that ends while the sheet is open
        // does not change this row.
        QWidget* row = selectableValueRow(QStringLiteral("Last Updated"), updated);
        row->setObjectName(QStringLiteral("editProfile.lastUpdated"));
        FormSection* status = headerSection(QStringLiteral("Status"), row);
        status->setObjectName(QStringLiteral("editProfile.status"));
        column->addWidget(status);
    }
    // Takes up the spare height, so the sections keep to the top of the form.
    column->addStretch(1);
    return form;
}

// Marks without comparing: typing a letter and deleting it again still leaves the profile changed
// until a save succeeds.
void EditProfileView::edited() { m_viewModel->markAsChanged(); }

} // namespace kelvra
