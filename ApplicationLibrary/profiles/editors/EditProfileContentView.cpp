/*
 * Shows the model's text in an exchangeable editor and follows the model's flags. The loading flag
 * drives the stack: while it is set the progress page is shown and a load is started once the
 * widget is visible; when it clears, an editor is built around the text then held. Typing travels
 * from the editor through a binding into the model, whose change signal comes back here and marks
 * the model changed. Raising the loading flag again discards the editor and repeats the cycle.
 */
#include "ApplicationLibrary/profiles/editors/EditProfileContentView.h"

#include "ApplicationLibrary/foundation/ActionRun.h"
#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/profiles/editors/EditProfileContentViewModel.h"
#include "ApplicationLibrary/profiles/editors/ProfileWords.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMimeData>
#include <QProgressBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvra {

// Without a context the view is editable and its model has no profile ID: the load then fails with
// an alert, and an empty editor is shown.
EditProfileContentView::EditProfileContentView(std::optional<Context> context, ProfileEditorFactory editorFactory, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(new EditProfileContentViewModel(context ? std::optional<qint64>(context->profileID) : std::nullopt, this))
    , m_factory(std::move(editorFactory))
    , m_readOnly(context && context->readOnly)
    , m_load(new ActionRun(this))
{
    setObjectName(QStringLiteral("editProfileContent"));
    setWindowTitle(title(m_readOnly));

    m_action = new QAction(this);
    if (m_readOnly) {
        m_action->setObjectName(QStringLiteral("editProfileContent.copy"));
        m_action->setText(ProfileWords::standard(QStringLiteral("Copy")));
        m_action->setIcon(KelvraIcons::icon(QStringLiteral("doc.on.clipboard")));
        connect(m_action, &QAction::triggered, this, &EditProfileContentView::copyContent);
    } else {
        m_action->setObjectName(QStringLiteral("editProfileContent.save"));
        m_action->setText(ProfileWords::standard(QStringLiteral("Save")));
        m_action->setIcon(KelvraIcons::icon(QStringLiteral("save")));
        connect(m_action, &QAction::triggered, this, [model = m_viewModel] {
            if (model) {
                // The returned task is dropped: a QCoro task starts at once and runs on without
                // being awaited, and saveContent reports its own failure.
                model->saveContent();
            }
        });
    }
    m_button = new QToolButton;
    m_button->setObjectName(m_action->objectName() + QStringLiteral("Button"));
    m_button->setDefaultAction(m_action);
    m_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 6, 8, 6);
    bar->addWidget(m_button);
    bar->addStretch(1);

    auto* progress = new QProgressBar;
    progress->setObjectName(QStringLiteral("editProfileContent.progress"));
    // A range of 0 to 0 turns the bar into a busy indicator, as the load reports no progress.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumWidth(160);
    m_progress = new QWidget;
    auto* progressLayout = new QVBoxLayout(m_progress);
    progressLayout->addWidget(progress, 0, Qt::AlignCenter);

    m_stack = new QStackedWidget;
    m_stack->addWidget(m_progress);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(m_stack, 1);

    connect(m_viewModel, &BaseViewModel::isLoadingChanged, this, &EditProfileContentView::showState);
    connect(m_viewModel, &EditProfileContentViewModel::isChangedChanged, this, &EditProfileContentView::showState);
    // Every change of the shown text is an edit; the text a load or reset sets is not.
    connect(m_viewModel, &EditProfileContentViewModel::profileContentChanged, this, [this] {
        // This relies on the model's order of steps: loadContent sets the text before it clears
        // the loading flag, and reset raises the flag before it empties the text, so both signals
        // arrive here while isLoading is true.
        if (!m_readOnly && m_viewModel && !m_viewModel->isLoading()) {
            m_viewModel->markAsChanged();
        }
    });
    m_alerts = AlertPresenter::attach(this, m_viewModel.data());
    // The model was already loading before the connections above existed, so its first state has
    // to be applied by hand.
    showState();
}

EditProfileContentViewModel* EditProfileContentView::viewModel() const { return m_viewModel; }

QString EditProfileContentView::title(bool readOnly)
{
    return ProfileWords::standard(readOnly ? QStringLiteral("View Content") : QStringLiteral("Edit Content"));
}

void EditProfileContentView::copyContent()
{
    // Plain text only: another program pastes exactly the configuration, never a file.
    auto* data = new QMimeData;
    data->setText(m_viewModel ? m_viewModel->profileContent() : QString());
    // The clipboard takes ownership of the data, so it is not freed here.
    QGuiApplication::clipboard()->setMimeData(data);
}

void EditProfileContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    startLoading();
}

void EditProfileContentView::startLoading()
{
    // Called on show and on state changes, so the load waits for whichever comes last: a hidden
    // view loads from its showEvent, a visible one as soon as the model is reset.
    if (!m_viewModel || !m_viewModel->isLoading() || !isVisible()) {
        return;
    }
    m_load->start([model = m_viewModel] { return whileAlive(model, &EditProfileContentViewModel::loadContent); });
}

void EditProfileContentView::showState()
{
    if (!m_viewModel) {
        return;
    }
    const bool loading = m_viewModel->isLoading();
    if (loading) {
        // Dropping the old editor makes the other branch build a new one from the next loaded
        // text. The pointer is cleared by hand because deleteLater leaves the widget alive for a
        // while, and until then it would still count as the current editor.
        if (m_editor) {
            m_stack->removeWidget(m_editor);
            m_editor->deleteLater();
            m_editor = nullptr;
        }
        m_stack->setCurrentWidget(m_progress);
        startLoading();
    } else {
        if (!m_editor) {
            buildEditor();
        }
        m_stack->setCurrentWidget(m_editor);
    }
    // Copy needs just a loaded text. Save follows the change flag, which a failed save leaves set,
    // so it can be pressed again.
    m_action->setEnabled(m_readOnly ? !loading : m_viewModel->isChanged());
}

void EditProfileContentView::buildEditor()
{
    // The closures below hold a guarded pointer, as the editor may call them late: once the model
    // is gone, reads give an empty text and writes do nothing.
    QPointer<EditProfileContentViewModel> model = m_viewModel;
    ProfileEditorRequest request {
        m_readOnly ? KelvraBinding<QString>::constant(model->profileContent())
                   : KelvraBinding<QString>(
                       [model] { return model ? model->profileContent() : QString(); },
                       [model](const QString& text) {
                           if (model) {
                               model->setProfileContent(text);
                           }
                       },
                       [model](QObject* context, std::function<void()> changed) {
                           return QObject::connect(model.data(), &EditProfileContentViewModel::profileContentChanged, context,
                               std::move(changed));
                       }),
        !m_readOnly,
        model->validation(),
    };
    m_editor = m_factory ? m_factory(request) : fallbackProfileEditor(request);
    // The stack becomes the editor's parent and owner; m_editor merely watches it.
    m_stack->addWidget(m_editor);
}

} // namespace kelvra
