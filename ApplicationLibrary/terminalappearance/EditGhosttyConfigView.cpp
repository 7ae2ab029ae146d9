/*
 * Runs the page as a two-step stack: a busy bar from construction on, then the editor once the
 * model reports its text loaded. The first show starts that load, and the `loaded` signal builds
 * the editor. From then on text moves through one binding, with edits going to the model's
 * `setContent` and `contentChanged` bringing model changes back to the editor. The file dialog and
 * drops never touch the editor; they hand a path or the dropped data to the model, and the new
 * text arrives over the same binding.
 */
#include "ApplicationLibrary/terminalappearance/EditGhosttyConfigView.h"

#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/terminalappearance/GhosttyConfigEditorKey.h"

#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvra {

namespace {

const QString kEditGhosttyConfigViewName = QStringLiteral("kelvra.terminal.editConfig");

QString editGhosttyConfigViewChild(const char* child) { return kEditGhosttyConfigViewName + QLatin1Char('.') + QString::fromLatin1(child); }

// The caption-2 text style of the design, in logical pixels.
constexpr int caption2Size = 11;
constexpr int standardSpacing = 8;

} // namespace

EditGhosttyConfigView::EditGhosttyConfigView(Scheme scheme, EditGhosttyConfigViewModel* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model ? model : new EditGhosttyConfigViewModel(scheme))
{
    // The page owns the model, whether passed in or made above, so a caller must not delete it or
    // share it between pages.
    m_model->setParent(this);
    setObjectName(kEditGhosttyConfigViewName);
    setWindowTitle(KelvraBundleWords::standard(
        scheme == Scheme::light ? QStringLiteral("Light Custom Configuration") : QStringLiteral("Dark Custom Configuration")));
    setAcceptDrops(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(standardSpacing, 4, standardSpacing, 0);
    bar->addStretch(1);
    m_others = new QToolButton;
    m_others->setObjectName(editGhosttyConfigViewChild("others"));
    m_others->setText(KelvraBundleWords::standard(QStringLiteral("Others")));
    m_others->setIcon(KelvraIcons::icon(QStringLiteral("line.3.horizontal.circle")));
    m_others->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_others->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_others);
    QAction* import = menu->addAction(KelvraIcons::icon(QStringLiteral("doc.badge.plus")),
        KelvraBundleWords::standard(QStringLiteral("Import from File")));
    import->setObjectName(editGhosttyConfigViewChild("importFromFile"));
    connect(import, &QAction::triggered, this, &EditGhosttyConfigView::showFileImporter);
    m_others->setMenu(menu);
    bar->addWidget(m_others);
    layout->addLayout(bar);

    m_stack = new QStackedLayout;
    auto* waiting = new QWidget;
    auto* waitingLayout = new QVBoxLayout(waiting);
    auto* progress = new QProgressBar;
    progress->setObjectName(editGhosttyConfigViewChild("progress"));
    // An equal minimum and maximum make Qt draw a moving busy bar, as the load has no measurable
    // progress.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedWidth(160);
    waitingLayout->addWidget(progress, 0, Qt::AlignCenter);
    // The first widget added to a QStackedLayout becomes the current one, so the busy bar shows
    // without a further call.
    m_stack->addWidget(waiting);
    layout->addLayout(m_stack, 1);

    // Connected here, before a show can start the load, so that `loaded` cannot be missed even if
    // the load completes at once.
    connect(m_model, &EditGhosttyConfigViewModel::loaded, this, &EditGhosttyConfigView::showEditor);
    AlertPresenter::attach(this, static_cast<BaseViewModel*>(m_model));
}

void EditGhosttyConfigView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt sends a show event each time the page reappears; the flag keeps the load to the first
    // one.
    if (!m_loadStarted) {
        m_loadStarted = true;
        // A QCoro task starts at once and runs on after its handle is dropped; the outcome comes
        // back through the model's signals.
        [[maybe_unused]] auto task = m_model->loadContent();
    }
}

void EditGhosttyConfigView::showEditor()
{
    // A repeated `loaded` keeps the existing editor, with its cursor and undo history.
    if (m_editor) {
        return;
    }
    // The binding may be copied into an installed editor, so it holds the model weakly: with the
    // model gone, reading gives an empty string, writing does nothing and observing returns an
    // empty connection.
    QPointer<EditGhosttyConfigViewModel> model(m_model);
    KelvraBinding<QString> text(
        [model] { return model ? model->content() : QString(); },
        [model](const QString& value) {
            if (model) {
                model->setContent(value);
            }
        },
        [model](QObject* context, std::function<void()> changed) {
            return model ? QObject::connect(model.data(), &EditGhosttyConfigViewModel::contentChanged, context, std::move(changed))
                         : QMetaObject::Connection();
        });
    // Looked up now rather than in the constructor, so an editor installed after the page was made
    // still counts.
    const GhosttyConfigEditorKey::Factory factory = GhosttyConfigEditorKey::read(this);
    m_editor = factory ? factory(text) : plainEditor(text);
    // The page takes every drop, so a dropped file replaces the text rather than being
    // inserted into it as text.
    m_editor->setAcceptDrops(false);
    // Refusing drops on the outer widget does not reach its children, and a text edit's viewport
    // accepts drops by itself. Only widgets that exist at this point are covered.
    for (QWidget* inner : m_editor->findChildren<QWidget*>()) {
        inner->setAcceptDrops(false);
    }
    m_stack->addWidget(m_editor);
    m_stack->setCurrentWidget(m_editor);
}

QWidget* EditGhosttyConfigView::plainEditor(KelvraBinding<QString> text)
{
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(standardSpacing, standardSpacing, standardSpacing, standardSpacing);
    auto* editor = new QPlainTextEdit;
    editor->setObjectName(editGhosttyConfigViewChild("plainEditor"));
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(caption2Size);
    editor->setFont(font);
    editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    editor->setPlainText(text.value());
    // Connected after the loaded text is in, so loading never stores.
    connect(editor, &QPlainTextEdit::textChanged, editor, [editor, text] {
        text.setValue(editor->toPlainText());
    });
    // The editor is the context of this connection as well as of the one above, so both end with
    // it.
    text.onChange(editor, [editor, text] {
        const QString value = text.value();
        // Typing comes back here as a model change with the same text. Without the comparison each
        // keystroke would reset the whole document, losing cursor and undo history; with it, only
        // text from elsewhere, such as an import, is written.
        if (editor->toPlainText() != value) {
            editor->setPlainText(value);
        }
    });
    layout->addWidget(editor);
    return holder;
}

void EditGhosttyConfigView::showFileImporter()
{
    // The dialog deletes itself on closing, which clears this guarded pointer, so a non-null value
    // means it is still open and is brought to the front instead of opening a second one.
    if (m_dialog) {
        m_dialog->raise();
        return;
    }
    m_dialog = new QFileDialog(this);
    m_dialog->setObjectName(editGhosttyConfigViewChild("fileDialog"));
    m_dialog->setFileMode(QFileDialog::ExistingFile);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<EditGhosttyConfigViewModel> model(m_model);
    connect(m_dialog, &QFileDialog::fileSelected, this, [model](const QString& path) {
        if (model && !path.isEmpty()) {
            [[maybe_unused]] auto task = model->importFile(path);
        }
    });
    // `open` returns at once, unlike `exec`; the choice arrives later through `fileSelected`, and
    // cancelling leaves the text alone.
    m_dialog->open();
}

void EditGhosttyConfigView::dragEnterEvent(QDragEnterEvent* event)
{
    // Decides only whether there is something to take. Size and encoding are checked after the
    // drop, where a refusal can show an alert.
    if (event->mimeData() && (event->mimeData()->hasUrls() || !event->mimeData()->formats().isEmpty())) {
        event->acceptProposedAction();
    }
}

void EditGhosttyConfigView::dragMoveEvent(QDragMoveEvent* event)
{
    // Qt sends move events only after the enter event was accepted, so the data is not tested
    // again.
    event->acceptProposedAction();
}

void EditGhosttyConfigView::dropEvent(QDropEvent* event)
{
    // True means the drop was dealt with, not that the text changed: a refused file also counts,
    // and a local file is still being read at this point.
    if (event->mimeData() && m_model->handleDrop(*event->mimeData())) {
        event->acceptProposedAction();
    }
}

} // namespace kelvra
