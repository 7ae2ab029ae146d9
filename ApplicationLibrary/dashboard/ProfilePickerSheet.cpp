/*
 * Shows the profiles as a scrolling list of rows above a bar with a cancel and an edit button. The
 * view model holds the state: the rows' callbacks and the edit button go to the model, and its
 * signals and bindings come back here to relabel the buttons, rebuild the list or open the editor.
 * Rows are not updated in place; a change of the list, the selection or the edit mode replaces
 * them all in rebuild, so a row pointer must not be kept across the event loop. Closing is only
 * requested, through dismissRequested, and left to the owner.
 */
#include "ApplicationLibrary/dashboard/ProfilePickerSheet.h"

#include "ApplicationLibrary/foundation/ActionRun.h"
#include "ApplicationLibrary/dashboard/DashboardWords.h"
#include "ApplicationLibrary/dashboard/ProfilePickerRow.h"
#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/foundation/NavigationSheet.h"
#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "ApplicationLibrary/profiles/editors/EditProfileView.h"
#include "Library/tunnel/ExtensionEnvironments.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace kelvra {

ProfilePickerSheet::ProfilePickerSheet(ExtensionEnvironments& environments, KelvraBinding<QList<ProfilePreview>> profileList,
    KelvraBinding<qint64> selectedProfileID, ProfilePickerViewModel::Environment environment, QWidget* parent)
    : QWidget(parent)
    , m_environments(environments)
    , m_viewModel(new ProfilePickerViewModel(environments, std::move(profileList), std::move(selectedProfileID), std::move(environment), this))
    , m_list(new QWidget)
    , m_rows(new QVBoxLayout(m_list))
    , m_cancel(new QPushButton)
    , m_edit(new QPushButton)
    , m_alerts(AlertPresenter::attach(this, m_viewModel))
{
    setObjectName(QStringLiteral("dashboard.profilePicker"));
    setMinimumSize(400, 300);
    m_list->setObjectName(QStringLiteral("dashboard.profilePicker.list"));
    m_rows->setContentsMargins(16, 3, 16, 3);
    m_rows->setSpacing(6);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("dashboard.profilePicker.scroll"));
    // Lets the list follow the width of the scroll area; otherwise it would keep its own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(m_list);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("dashboard.profilePicker.bar"));
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Button);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->addStretch(1);
    m_cancel->setObjectName(QStringLiteral("dashboard.profilePicker.cancel"));
    m_edit->setObjectName(QStringLiteral("dashboard.profilePicker.edit"));
    m_edit->setDefault(true);
    barLayout->addWidget(m_cancel);
    barLayout->addWidget(m_edit);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scroll, 1);
    layout->addWidget(divider);
    layout->addWidget(bar);

    connect(m_cancel, &QPushButton::clicked, this, &ProfilePickerSheet::dismissRequested);
    connect(m_edit, &QPushButton::clicked, this, [this] { m_viewModel->setEditing(!m_viewModel->isEditing()); });
    connect(m_viewModel, &ProfilePickerViewModel::dismissRequested, this, &ProfilePickerSheet::dismissRequested);
    connect(m_viewModel, &ProfilePickerViewModel::isEditingChanged, this, [this] {
        retranslate();
        scheduleRebuild();
    });
    connect(m_viewModel, &ProfilePickerViewModel::profileToEditChanged, this, &ProfilePickerSheet::presentEditor);
    m_viewModel->profileListBinding().onChange(this, [this] { scheduleRebuild(); });
    m_viewModel->selectedProfileIDBinding().onChange(this, [this] { scheduleRebuild(); });
    retranslate();
    // The first build is direct, as no row exists yet that could be in the middle of an event;
    // rows() is complete when the constructor returns.
    rebuild();
}

QList<ProfilePickerRow*> ProfilePickerSheet::rows() const
{
    QList<ProfilePickerRow*> found;
    for (int index = 0; index < m_rows->count(); ++index) {
        // The closing stretch has no widget; the cast passes the null on and the item is skipped.
        if (auto* row = qobject_cast<ProfilePickerRow*>(m_rows->itemAt(index)->widget())) {
            found.append(row);
        }
    }
    return found;
}

ProfilePickerRow* ProfilePickerSheet::row(qint64 id) const
{
    for (ProfilePickerRow* candidate : rows()) {
        if (candidate->profile().id == id) {
            return candidate;
        }
    }
    return nullptr;
}

// Requests made before the timer fires share one rebuild: a change of both list and selection
// builds the rows once. The timer is bound to this object, so it does not fire after the sheet is
// gone.
void ProfilePickerSheet::scheduleRebuild()
{
    // A row may be in the middle of its own event (a drop, a menu action): never delete it
    // from under itself.
    if (!m_rebuildScheduled) {
        m_rebuildScheduled = true;
        QTimer::singleShot(0, this, &ProfilePickerSheet::rebuild);
    }
}

void ProfilePickerSheet::rebuild()
{
    // Reset first, so that a change arriving during the rebuild schedules another one.
    m_rebuildScheduled = false;
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // takeAt hands over the layout item, but the row remains a child of m_list.
            // deleteLater keeps it alive until control is back in the event loop, and hiding it
            // prevents old and new rows from showing together.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const qint64 selected = m_viewModel->selectedProfileID();
    const bool editing = m_viewModel->isEditing();
    // The callbacks hold a guard on the model rather than the sheet itself, so one that is called
    // after the model is gone does nothing.
    QPointer<ProfilePickerViewModel> model(m_viewModel);
    for (const ProfilePreview& entry : m_viewModel->profileList()) {
        const qint64 id = entry.id;
        // Filled by position, in the order onSelect, onEdit, onUpdate, onDelete, onDrop. Three of
        // them have the same type, so swapping select and delete here would still compile.
        ProfilePickerRow::Actions actions {
            [model, id] {
                if (model) {
                    model->select(id);
                }
            },
            [model, id] {
                if (model) {
                    model->edit(id);
                }
            },
            [model, entry] { return whileAlive(model, &ProfilePickerViewModel::updateProfile, entry); },
            [model, id] {
                if (model) {
                    model->requestDelete(id);
                }
            },
            [model, id](const QStringList& texts) { return model && model->handleDrop(texts, id); },
        };
        m_rows->addWidget(new ProfilePickerRow(entry, id == selected, editing,
            [model](AlertState alert) {
                if (model) {
                    model->setAlert(std::move(alert));
                }
            },
            std::move(actions)));
    }
    // Takes the spare height, so a short list stays at the top instead of being spread.
    m_rows->addStretch(1);
}

void ProfilePickerSheet::retranslate()
{
    m_cancel->setText(DashboardWords::standard(DashboardWords::cancel));
    m_edit->setText(DashboardWords::standard(m_viewModel->isEditing() ? DashboardWords::done : DashboardWords::edit));
}

void ProfilePickerSheet::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

void ProfilePickerSheet::keyPressEvent(QKeyEvent* event)
{
    // Only a bare Escape asks to close; with a modifier the key goes on to QWidget.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        Q_EMIT dismissRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ProfilePickerSheet::presentEditor()
{
    const std::optional<Profile>& profile = m_viewModel->profileToEdit();
    // With no profile set there is nothing to open; an editor already open is kept and no second
    // one is stacked on it.
    if (!profile || m_editor) {
        return;
    }
    auto* editor = new EditProfileView(*profile, m_environments);
    auto* container = new NavigationSheet(std::nullopt, NavigationSheet::SheetSize::large, false, {}, editor);
    m_editor = new PlatformSheet(container, { 500, 400 }, this);
    m_editor->setObjectName(QStringLiteral("dashboard.profilePicker.editor"));
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    connect(editor, &EditProfileView::dismissRequested, m_editor, [editor] { PlatformSheet::dismiss(editor); });
    QPointer<ProfilePickerViewModel> model(m_viewModel);
    // finished is emitted for accepting and rejecting alike, so the model's edited profile is
    // cleared either way.
    connect(m_editor, &QDialog::finished, this, [model] {
        if (model) {
            model->setProfileToEdit(std::nullopt);
        }
    });
    m_editor->open();
}

} // namespace kelvra
