/*
 * Shows the form for a new or imported profile and keeps its rows in step with the view model.
 * Edits go from a field into the model, and the model's changed signal brings showState, which
 * refreshes the footer, the buttons and the file name. When the profile type or the file mode
 * differs from what the rows were built for, showState queues buildRows, which replaces the whole
 * section. The Create button marks the model as saving and hands it the work, with a callback that
 * closes the form.
 */
#include "ApplicationLibrary/profiles/editors/NewProfileView.h"

#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/foundation/FormRows.h"
#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/FormSwitch.h"
#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "ApplicationLibrary/profiles/editors/ProfileFileDialog.h"
#include "ApplicationLibrary/profiles/editors/ProfileFormFields.h"
#include "ApplicationLibrary/profiles/editors/ProfileWords.h"
#include "Library/tunnel/ExtensionEnvironments.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelvra {

using namespace ProfileFormFields;

NewProfileView::NewProfileView(ExtensionEnvironments& environments, std::optional<ImportRequest> importRequest,
                               std::optional<LocalImportRequest> localImportRequest, NewProfileViewModel::Success onSuccess,
                               NewProfileViewModel::Environment modelEnvironment, QWidget* parent)
    : QWidget(parent)
    , m_environments(&environments)
    , m_viewModel(new NewProfileViewModel(std::move(importRequest), std::move(localImportRequest), std::move(modelEnvironment), this))
    , m_onSuccess(std::move(onSuccess))
{
    setObjectName(QStringLiteral("newProfile"));
    // The title is picked once from the requests the model was given; a form opened by hand is
    // called "New Profile".
    const QString title = m_viewModel->isImport() ? QStringLiteral("Import Profile") : QStringLiteral("New Profile");
    setWindowTitle(ProfileWords::standard(title));
    m_title = sheetTitle(title);

    m_form = new QWidget;
    auto* column = new QVBoxLayout(m_form);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(4);
    m_footer = footerLabel(QStringLiteral("newProfile.footer"));
    // Footer and stretch go in first; buildRows later inserts the section at index 0, which puts
    // it above them.
    column->addWidget(m_footer);
    column->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(m_form);

    m_cancel = barButton(QStringLiteral("newProfile.cancel"), QStringLiteral("Cancel"));
    m_create = barButton(QStringLiteral("newProfile.create"), QStringLiteral("Create"));
    // Makes Enter in a field act as Create.
    m_create->setDefault(true);
    auto* progress = new QProgressBar;
    // A range from 0 to 0 turns the bar into a busy indicator, as the saving work reports no
    // percentage.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    // As wide as the Create button it stands in for, so the bar does not shift when the two swap.
    progress->setFixedWidth(m_create->sizeHint().width());
    m_progress = progress;
    m_progress->setObjectName(QStringLiteral("newProfile.progress"));
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 8, 16, 12);
    bar->addWidget(m_cancel);
    bar->addStretch(1);
    bar->addWidget(m_progress);
    bar->addWidget(m_create);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_title);
    layout->addWidget(scroll, 1);
    layout->addLayout(bar);

    connect(m_cancel, &QPushButton::clicked, this, &NewProfileView::dismiss);
    connect(m_create, &QPushButton::clicked, this, &NewProfileView::create);
    connect(m_viewModel, &NewProfileViewModel::changed, this, &NewProfileView::showState);
    m_alerts = AlertPresenter::attach(this, m_viewModel);
    // Rows come before state, because showState searches m_section, which buildRows creates.
    buildRows();
    showState();
}

// Rebuilds all rows from the model, not from the old widgets. Each field starts with the model's
// value and writes edits back to it, so what the model holds survives a rebuild.
void NewProfileView::buildRows()
{
    NewProfileViewModel* model = m_viewModel;
    // Remembers what these rows were built for; showState compares against both values to tell
    // when they are out of date.
    m_shownType = model->profileType();
    m_shownFileImport = model->fileImport();
    if (m_section) {
        // deleteLater waits for the event loop, so the old section is hidden at once to keep it
        // from showing beside the new one.
        m_section->hide();
        m_section->deleteLater();
    }
    m_section = new FormSection;
    m_section->setObjectName(QStringLiteral("newProfile.section"));
    m_section->addRow(hiddenLabelsRow(ProfileWords::standard(QStringLiteral("Name")),
        textField(QStringLiteral("newProfile.name"), model->profileName(), QStringLiteral("Required"),
            [model](const QString& text) { model->setProfileName(text); })));
    // The picker is given the current type before its signal is connected, so filling it does not
    // write back to the model.
    QComboBox* type = profileTypePicker(model->profileType());
    type->setObjectName(QStringLiteral("newProfile.type"));
    connect(type, &QComboBox::currentIndexChanged, this, [model, type] { model->setProfileType(pickedType(type)); });
    m_section->addRow(hiddenLabelsRow(ProfileWords::standard(QStringLiteral("Type")), type));

    switch (model->profileType()) {
    case ProfileType::local: {
        auto* file = new QComboBox;
        file->setObjectName(QStringLiteral("newProfile.fileImport"));
        file->addItem(ProfileWords::standard(QStringLiteral("Create New")), false);
        file->addItem(ProfileWords::standard(QStringLiteral("Import")), true);
        // The index follows the order of the two items above, 0 for "Create New" and 1 for
        // "Import". It too is set before connecting, so it triggers no change.
        file->setCurrentIndex(model->fileImport() ? 1 : 0);
        connect(file, &QComboBox::currentIndexChanged, this, [model, file] { model->setFileImport(file->currentData().toBool()); });
        m_section->addRow(hiddenLabelsRow(ProfileWords::standard(QStringLiteral("File")), file));
        // The chooser exists just for the import mode. Switching the mode makes m_shownFileImport
        // differ from the model, and the rebuild adds or removes this row.
        if (model->fileImport()) {
            // The picked file's own name, shown as it is.
            const QString title = model->fileURL() ? QFileInfo(model->fileURL()->toLocalFile()).fileName().replace(QLatin1Char('&'), QStringLiteral("&&"))
                                                   : ProfileWords::standard(QStringLiteral("Choose"));
            // A single "&" in a button's text marks a shortcut, so "a&b.json" is passed as
            // "a&&b.json" and appears as "a&b.json".
            auto* choose = new QPushButton(title);
            choose->setObjectName(QStringLiteral("newProfile.chooseFile"));
            choose->setAutoDefault(false);
            connect(choose, &QPushButton::clicked, this, &NewProfileView::chooseFile);
            m_section->addRow(hiddenLabelsRow(ProfileWords::standard(QStringLiteral("File Path")), choose));
        }
        break;
    }
    // The path here and the URL of a remote profile are both bound to the model's remotePath; the
    // type decides which label the field gets.
    case ProfileType::iCloud:
        m_section->addRow(hiddenLabelsRow(ProfileWords::standard(QStringLiteral("Path")),
            textField(QStringLiteral("newProfile.path"), model->remotePath(), QStringLiteral("Required"),
                [model](const QString& text) { model->setRemotePath(text); })));
        break;
    case ProfileType::remote: {
        m_section->addRow(hiddenLabelsRow(ProfileWords::standard(QStringLiteral("URL")),
            textField(QStringLiteral("newProfile.url"), model->remotePath(), QStringLiteral("Required"),
                [model](const QString& text) { model->setRemotePath(text); })));
        auto* autoUpdate = new FormSwitch;
        autoUpdate->setObjectName(QStringLiteral("newProfile.autoUpdate"));
        autoUpdate->setChecked(model->autoUpdate());
        connect(autoUpdate, &FormSwitch::toggled, model, &NewProfileViewModel::setAutoUpdate);
        m_section->addRow(hiddenLabelsRow(ProfileWords::standard(QStringLiteral("Auto Update")), autoUpdate));
        // The field receives a getter rather than a number, so it can ask the model for the
        // current interval whenever it needs it.
        m_section->addRow(hiddenLabelsRow(ProfileWords::standard(QStringLiteral("Auto Update Interval")),
            intervalField(QStringLiteral("newProfile.autoUpdateInterval"), [model] { return model->autoUpdateInterval(); },
                [model](qint32 minutes) { model->setAutoUpdateInterval(minutes); })));
        break;
    }
    }
    // The cast relies on the constructor having given m_form a QVBoxLayout.
    static_cast<QVBoxLayout*>(m_form->layout())->insertWidget(0, m_section);
}

// Safe to run repeatedly: it derives what is shown from the model and writes nothing back to it.
void NewProfileView::showState()
{
    NewProfileViewModel* model = m_viewModel;
    // Going from local to remote, for example, leaves m_shownType at local while the model says
    // remote, and a rebuild is queued. The rest of this method still works on the old rows until
    // then.
    if (model->profileType() != m_shownType || model->fileImport() != m_shownFileImport) {
        // Not inside the picker's own signal: the rows it sits in are replaced.
        QMetaObject::invokeMethod(this, [this] {
            // Checked again because several changes can queue several calls before the first one
            // runs. That one updates the remembered values and the others find nothing to do, as
            // happens when the user has switched back in the meantime.
            if (m_viewModel->profileType() != m_shownType || m_viewModel->fileImport() != m_shownFileImport) {
                buildRows();
            }
        }, Qt::QueuedConnection);
    }
    // Picking a file changes neither type nor mode, so the button is relabelled in place without a
    // rebuild. The search gives null when the current rows have no chooser.
    if (auto* file = m_section->findChild<QPushButton*>(QStringLiteral("newProfile.chooseFile")); file && model->fileURL()) {
        file->setText(QFileInfo(model->fileURL()->toLocalFile()).fileName().replace(QLatin1Char('&'), QStringLiteral("&&")));
    }
    // The footer stays in the layout for all types and is shown for iCloud alone, where its text
    // follows the path as it is typed.
    m_footer->setVisible(model->profileType() == ProfileType::iCloud);
    m_footer->setText(iCloudFooterText(model->remotePath()));
    // While saving, the fields and Cancel are locked and the busy bar replaces Create, so the
    // input cannot change under the running work.
    const bool saving = model->isSaving();
    m_form->setEnabled(!saving);
    m_cancel->setEnabled(!saving);
    m_create->setVisible(!saving);
    m_progress->setVisible(saving);
}

void NewProfileView::create()
{
    // A second press during a save is ignored, and so is one after the environments were
    // destroyed.
    if (m_viewModel->isSaving() || !m_environments) {
        return;
    }
    // Set before the work starts, so that the check above already stops another call.
    m_viewModel->setSaving(true);
    // The form may be destroyed before the work ends; the guarded pointer then turns the closing
    // callback into a no-op.
    QPointer<NewProfileView> self(this);
    m_viewModel->createProfile(*m_environments, [self] {
        if (self) {
            self->dismiss();
        }
    }, m_onSuccess);
}

void NewProfileView::chooseFile()
{
    const std::optional<QUrl> chosen =
        ProfileFileDialog::chooseFile(this, { ProfileWords::standard(QStringLiteral("JSON (*.json)")) });
    // Cancelling the dialog keeps a file that was chosen earlier.
    if (chosen) {
        m_viewModel->setFileURL(chosen);
    }
}

// Used by Cancel and by a finished creation. The signal is sent before the sheet closes, while the
// form is still there for its listeners.
void NewProfileView::dismiss()
{
    Q_EMIT dismissRequested();
    PlatformSheet::dismiss(this);
}

} // namespace kelvra
