/*
 * Builds the per-application rules editor, a top bar and save header above one scrolling column,
 * around a model that it owns. User actions go to the model, and its signals lead back to refresh
 * methods that read the state afresh. Confirmation dialogs follow the questions the model holds
 * open, and file dialogs pass a chosen path on as a new rule. The model has to exist before the
 * sections that take it, and the column before the signals are connected, since the slots use its
 * widgets.
 */
#include "ApplicationLibrary/routing/KelvraMacAppFilterView.h"

#include "ApplicationLibrary/catalog/KelvraAppFilterCatalog.h"
#include "ApplicationLibrary/foundation/background/KelvraAppBackground.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraConfirmDialog.h"
#include "ApplicationLibrary/foundation/KelvraLoadingButton.h"
#include "ApplicationLibrary/foundation/KelvraScrollArea.h"
#include "ApplicationLibrary/foundation/KelvraTextButton.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "ApplicationLibrary/routing/KelvraAppFilterActionPicker.h"
#include "ApplicationLibrary/routing/KelvraAppFilterCandidateSections.h"
#include "ApplicationLibrary/routing/KelvraAppFilterEditorViewModel.h"
#include "ApplicationLibrary/routing/KelvraAppFilterLimitations.h"
#include "ApplicationLibrary/routing/KelvraAppFilterModeSection.h"
#include "ApplicationLibrary/routing/KelvraAppFilterPanel.h"
#include "ApplicationLibrary/routing/KelvraAppFilterRuleList.h"
#include "ApplicationLibrary/routing/KelvraAppFilterSaveHeader.h"
#include "ApplicationLibrary/routing/KelvraAppFilterStatusPanel.h"
#include "ApplicationLibrary/routing/KelvraAppFilterWords.h"
#include "ApplicationLibrary/screens/KelvraScreenTopBar.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kelvra {

namespace {

using Words = KelvraAppFilterWords;
using Panel = KelvraAppFilterPanel;

// `widget` centred in the full width, at most as wide as its maximum.
QWidget* centred(QWidget* widget)
{
    // Only the middle item has a stretch factor, so it grows first, up to its maximum, and the
    // empty sides share the rest. In a band 1000 wide, a widget limited to 700 gets 150 on either
    // side.
    auto* band = new QWidget;
    auto* layout = new QHBoxLayout(band);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(0);
    layout->addWidget(widget, 1);
    layout->addStretch(0);
    return band;
}

// The dialog may be closing from its own button's click, so it is deleted later; until then
// it leaves the editor, so nothing finds it among the editor's widgets.
void closeDialog(QPointer<KelvraConfirmDialog>& dialog)
{
    dialog->hide();
    dialog->setParent(nullptr);
    dialog->deleteLater();
    // Cleared at once, because the object lives on until the event loop deletes it, and
    // refreshConfirmations takes a set pointer for a dialog that is still open.
    dialog.clear();
}

QPalette darkPalette(QPalette palette)
{
    palette.setColor(QPalette::Window, KelvraColors::background());
    palette.setColor(QPalette::WindowText, KelvraColors::textPrimary());
    palette.setColor(QPalette::Base, KelvraColors::surface());
    palette.setColor(QPalette::AlternateBase, KelvraColors::surfaceRaised());
    palette.setColor(QPalette::Text, KelvraColors::textPrimary());
    palette.setColor(QPalette::Button, KelvraColors::surfaceRaised());
    palette.setColor(QPalette::ButtonText, KelvraColors::textPrimary());
    palette.setColor(QPalette::Highlight, KelvraColors::accentDark());
    palette.setColor(QPalette::HighlightedText, KelvraColors::textPrimary());
    palette.setColor(QPalette::PlaceholderText, KelvraColors::textTertiary());
    // setColor without a group writes the active, inactive and disabled colours alike, so the
    // disabled ones have to come after the general ones or they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::Text, KelvraColors::textTertiary());
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, KelvraColors::textTertiary());
    return palette;
}

// The search field's rounded ground.
class SearchGround : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        KelvraAppFilterPanel::paintGround(painter, rect(), 10);
    }
};

} // namespace

// The strings parameter is moved from, so the top bar's title is read from the member. Members are
// initialised in the order of their declaration, which means m_strings has to be declared before
// m_topBar. The back action touches m_model only when it is used.
KelvraMacAppFilterView::KelvraMacAppFilterView(KelvraStrings strings, KelvraAppFilterEditorEnvironment environment,
    std::function<void()> onBack, QWidget* parent)
    : QWidget(parent)
    , m_strings(std::move(strings))
    , m_model(new KelvraAppFilterEditorViewModel(std::move(environment), std::move(onBack), this))
    , m_topBar(new KelvraScreenTopBar(m_strings.appFilter.title, [this] { m_model->back(); },
          QStringLiteral("kelvra.macAppFilter.back"), true, false))
{
    setObjectName(QStringLiteral("kelvra.macAppFilter"));
    setFont(KelvraTypography::bodyLarge());
    // The editor is always dark, like every product screen.
    setPalette(darkPalette(palette()));
    KelvraAppBackground::attach(this);

    // The header and the scroll area are created without a parent; adding them to the layout below
    // makes them children of this view.
    m_header = new KelvraAppFilterSaveHeader(*m_model);
    QWidget* content = centred(buildColumn());
    // Set once here: every picker and menu of the rows inherits it.
    content->setStyleSheet(KelvraAppFilterActionPicker::styleSheet());
    auto* scroll = new KelvraScrollArea(content);
    scroll->setObjectName(QStringLiteral("kelvra.macAppFilter.scroll"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_topBar);
    layout->addWidget(centred(m_header));
    layout->addWidget(scroll, 1);

    // Connected only now that each widget the slots touch exists. Signals report later changes
    // only, so the calls that follow bring in the state the model already has.
    connectModel();
    retranslate();
    refreshStatus();
    refreshUnreadable();
    refreshEditable();
}

KelvraMacAppFilterView::~KelvraMacAppFilterView()
{
    // The dialog is a child of this view, but so is the model, which was created earlier and would
    // be deleted first. Deleting the dialog here ends it while the model still exists. The pointer
    // is already empty if the dialog was closed and has deleted itself.
    if (m_panel) {
        delete m_panel.data();
    }
}

QWidget* KelvraMacAppFilterView::buildColumn()
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("kelvra.macAppFilter.column"));
    // This limit is what centred() works with; without it the column would fill the whole window.
    content->setMaximumWidth(maximumColumnWidth);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(horizontalPadding, 16, horizontalPadding, 16);
    layout->setSpacing(columnSpacing);

    m_mode = new KelvraAppFilterModeSection(*m_model);
    // The status panel and the limitations are built without the model. Their requests come back
    // as signals, and their state is handed to them by refreshStatus and by setExpanded.
    m_statusPanel = new KelvraAppFilterStatusPanel;
    connect(m_statusPanel, &KelvraAppFilterStatusPanel::setUpRequested, this, [this] { m_model->setUpSystemComponents(); });
    connect(m_statusPanel, &KelvraAppFilterStatusPanel::applyNowRequested, this, [this] { m_model->applyNow(); });
    m_rules = new KelvraAppFilterRuleList(*m_model);
    m_candidates = new KelvraAppFilterCandidateSections(*m_model, m_strings);
    m_limitations = new KelvraAppFilterLimitations;
    connect(m_limitations, &KelvraAppFilterLimitations::toggled, m_model, &KelvraAppFilterEditorViewModel::setShowLimits);

    layout->addWidget(m_mode);
    layout->addWidget(m_statusPanel);
    layout->addWidget(buildUnreadableSection());
    layout->addWidget(buildSearchField());
    layout->addWidget(buildAddButtons());
    layout->addWidget(m_rules);
    layout->addWidget(m_candidates);
    layout->addWidget(m_limitations);
    // Takes up the spare height, so that a short column stays at the top instead of spreading its
    // sections.
    layout->addStretch(1);
    return content;
}

QWidget* KelvraMacAppFilterView::buildUnreadableSection()
{
    m_unreadable = new QWidget;
    m_unreadable->setObjectName(QStringLiteral("kelvra.macAppFilter.unreadable"));
    QVBoxLayout* layout = Panel::plainColumn(m_unreadable, 8);
    m_unreadableText = Panel::label(KelvraTypography::body(), KelvraColors::error(), QStringLiteral("kelvra.macAppFilter.unreadable.text"));
    m_startOver = new KelvraCompactSecondaryButton;
    m_startOver->setObjectName(QStringLiteral("kelvra.macAppFilter.startOver"));
    m_startOver->setAction([this] { m_model->startOver(); });
    layout->addWidget(m_unreadableText);
    // The alignment keeps the button at its own width rather than stretched across the column.
    // Leading means the right-hand side in a right-to-left layout.
    layout->addWidget(m_startOver, 0, Qt::AlignLeading);
    return m_unreadable;
}

QWidget* KelvraMacAppFilterView::buildSearchField()
{
    auto* ground = new SearchGround;
    auto* layout = new QHBoxLayout(ground);
    layout->setContentsMargins(12, 10, 12, 10);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("kelvra.macAppFilter.search"));
    m_search->setFrame(false);
    m_search->setFont(KelvraTypography::bodyLarge());
    // Set before textChanged is connected, so the model's own search text is not sent back to it
    // as if the user had typed it.
    m_search->setText(m_model->search());
    QPalette palette = m_search->palette();
    // The palette and the style sheet both keep the field from painting a ground of its own, so
    // the rounded one of SearchGround shows behind the text.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, KelvraColors::textPrimary());
    palette.setColor(QPalette::PlaceholderText, KelvraColors::textTertiary());
    palette.setColor(QPalette::Highlight, KelvraColors::accentDark());
    palette.setColor(QPalette::HighlightedText, KelvraColors::textPrimary());
    m_search->setPalette(palette);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    connect(m_search, &QLineEdit::textChanged, m_model, &KelvraAppFilterEditorViewModel::setSearch);
    layout->addWidget(m_search);
    return ground;
}

QWidget* KelvraMacAppFilterView::buildAddButtons()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    m_addApp = new KelvraCompactSecondaryButton;
    m_addApp->setObjectName(QStringLiteral("kelvra.macAppFilter.addApp"));
    m_addApp->setAction([this] { chooseApplication(); });
    m_addProgram = new KelvraCompactSecondaryButton;
    m_addProgram->setObjectName(QStringLiteral("kelvra.macAppFilter.addProgram"));
    m_addProgram->setAction([this] { chooseProgram(); });
    layout->addWidget(m_addApp);
    layout->addWidget(m_addProgram);
    layout->addStretch(1);
    return row;
}

void KelvraMacAppFilterView::connectModel()
{
    KelvraAppFilterEditorViewModel* model = m_model;
    const auto status = [this] { refreshStatus(); };
    // The start and the end of an operation change the status and also whether rules can be
    // edited, so both are read again.
    connect(&model->work(), &KelvraAppFilterWork::workingChanged, this, [this] {
        refreshStatus();
        refreshEditable();
    });
    connect(&model->statusMonitor(), &KelvraAppFilterStatusMonitor::statusChanged, this, status);
    connect(&model->rules(), &KelvraAppFilterDraft::draftChanged, this, status);
    connect(model, &KelvraAppFilterEditorViewModel::searchChanged, this, [this] {
        // Typing reaches the model through setSearch and returns here as searchChanged. Without
        // the comparison, setText would run on each key press and move the cursor to the end while
        // the user edits in the middle.
        if (m_search->text() != m_model->search()) {
            m_search->setText(m_model->search());
        }
    });
    connect(model, &KelvraAppFilterEditorViewModel::environmentChanged, this, [this] {
        refreshStatus();
        refreshUnreadable();
        refreshEditable();
    });
    // This signal and confirmDiscardChanged share one slot, which compares each question with its
    // dialog, so it need not know which of them changed.
    connect(&model->rules(), &KelvraAppFilterDraft::pendingDeleteChanged, this, [this] { refreshConfirmations(); });
    connect(model, &KelvraAppFilterEditorViewModel::confirmDiscardChanged, this, [this] { refreshConfirmations(); });
    connect(model, &KelvraAppFilterEditorViewModel::showLimitsChanged, this, [this] { m_limitations->setExpanded(m_model->showLimits()); });
}

KelvraConfirmDialog* KelvraMacAppFilterView::confirmation() const
{
    // Null when no question is open; the delete dialog is returned first if both are.
    return m_deleteDialog ? m_deleteDialog.data() : m_discardDialog.data();
}

// ---- Showing ----

void KelvraMacAppFilterView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored, and do not begin a new showing. The shown() test keeps a repeated show event from
    // calling appear() twice.
    if (!event->spontaneous() && !m_model->shown()) {
        m_model->appear();
    }
}

void KelvraMacAppFilterView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Minimising must not count as leaving. If it did, the restore, which showEvent ignores, would
    // bring the editor back with its model still marked as hidden.
    if (!event->spontaneous()) {
        m_model->disappear();
    }
}

void KelvraMacAppFilterView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        // Covers the texts this view sets itself and the limitations. The other sections are told
        // one by one, and the last two refreshes build their texts again from the model's state.
        retranslate();
        m_header->retranslate();
        m_mode->retranslate();
        m_rules->retranslate();
        m_candidates->retranslate();
        refreshStatus();
        refreshUnreadable();
    }
}

// ---- Texts and state ----

void KelvraMacAppFilterView::retranslate()
{
    m_startOver->setTitle(Words::localized(Words::startOver));
    m_search->setPlaceholderText(m_strings.appFilter.searchPlaceholder);
    m_addApp->setTitle(Words::localized(Words::addApp));
    m_addProgram->setTitle(Words::localized(Words::addProgram));
    m_limitations->retranslate();
}

void KelvraMacAppFilterView::refreshStatus() { m_statusPanel->refresh(*m_model); }

void KelvraMacAppFilterView::refreshUnreadable()
{
    const std::optional<QString> error = m_model->loadError();
    Panel::setShown(m_unreadable, error.has_value());
    // With no error the old text stays in the label, which does no harm because the whole section
    // is hidden.
    if (error) {
        m_unreadableText->setText(Words::localized(Words::unreadablePrefix) + QLatin1Char(' ') + *error);
    }
}

void KelvraMacAppFilterView::refreshEditable()
{
    const bool editable = m_model->canEditRules();
    m_addApp->setEnabled(editable);
    m_addProgram->setEnabled(editable);
    // Starting over waits only for a running operation. It does not ask canEditRules(), since
    // recovery has to remain possible while editing is not.
    m_startOver->setEnabled(!m_model->working());
}

// ---- Confirmations ----

void KelvraMacAppFilterView::refreshConfirmations()
{
    // Each question is compared with its dialog and something happens only where they differ, so a
    // repeated signal neither opens a second dialog nor closes one twice. An answer goes to the
    // model first; the dialog is closed here when the model no longer holds the question.
    KelvraAppFilterDraft* draft = &m_model->rules();
    if (draft->pendingDelete() && !m_deleteDialog) {
        // The draft is both the target of the answers and the receiver that guards them, so they
        // depend on its life and not on the view's.
        m_deleteDialog = openConfirmation(QStringLiteral("kelvra.macAppFilter.confirmDelete"), Words::localized(Words::deleteQuestion),
            Words::localized(Words::deleteRule), m_strings.auth.cancel, draft, [draft] { draft->confirmDelete(); },
            [draft] { draft->cancelDelete(); });
    } else if (!draft->pendingDelete() && m_deleteDialog) {
        closeDialog(m_deleteDialog);
    }

    KelvraAppFilterEditorViewModel* model = m_model;
    // Tested apart from the delete question, not as an alternative to it, so one call can close
    // one dialog and open the other.
    if (model->confirmDiscard() && !m_discardDialog) {
        m_discardDialog = openConfirmation(QStringLiteral("kelvra.macAppFilter.confirmDiscard"),
            Words::localized(Words::discardQuestion), Words::localized(Words::discardChanges), Words::localized(Words::keepEditing), model,
            [model] { model->discardChanges(); }, [model] { model->keepEditing(); });
    } else if (!model->confirmDiscard() && m_discardDialog) {
        closeDialog(m_discardDialog);
    }
}

KelvraConfirmDialog* KelvraMacAppFilterView::openConfirmation(const QString& name, const QString& title, const QString& confirmTitle,
    const QString& cancelTitle, QObject* receiver, std::function<void()> onConfirm, std::function<void()> onDismiss)
{
    // The dialog may outlive the model by a moment while it closes.
    const auto guarded = [alive = QPointer(receiver)](std::function<void()> answer) {
        // The returned function carries its own QPointer, so the check is made when the user
        // answers and not when the dialog is built. If the receiver has gone by then, the answer
        // does nothing.
        return [alive, answer = std::move(answer)] {
            if (alive) {
                answer();
            }
        };
    };
    KelvraConfirmDialog::Fields fields;
    fields.title = title;
    fields.confirmTitle = confirmTitle;
    fields.cancelTitle = cancelTitle;
    fields.destructive = true;
    fields.onConfirm = guarded(std::move(onConfirm));
    fields.onDismiss = guarded(std::move(onDismiss));
    auto* dialog = new KelvraConfirmDialog(std::move(fields), this);
    dialog->setObjectName(name);
    // The name passed in is the stem: "kelvra.macAppFilter.confirmDelete" gives its buttons the
    // endings ".confirm" and ".cancel". The confirming button is a wrapper, so the name goes to
    // the button inside it.
    dialog->confirmButton()->button()->setObjectName(name + QStringLiteral(".confirm"));
    dialog->cancelButton()->setObjectName(name + QStringLiteral(".cancel"));
    // show() returns at once without an event loop of its own, so the caller has stored the dialog
    // in its pointer before the user can answer.
    dialog->show();
    return dialog;
}

// ---- File panels ----

QFileDialog* KelvraMacAppFilterView::openPanel() const { return m_panel.data(); }

void KelvraMacAppFilterView::chooseApplication()
{
    // Asked again here so that the rule does not rest on the button's enabled state alone. m_panel
    // is shared with chooseProgram, which allows one file dialog at a time, whichever kind it is.
    if (!m_model->canEditRules() || m_panel) {
        return;
    }
    auto* panel = new QFileDialog(this, Words::localized(Words::chooseApplication));
    panel->setObjectName(QStringLiteral("kelvra.macAppFilter.appPanel"));
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setNameFilter(Words::localized(Words::applicationFiles) + QStringLiteral(" (*.desktop)"));
    for (const QString& directory : KelvraAppFilterCatalog::applicationDirectories()) {
        // The first directory that exists is taken, so the order of applicationDirectories()
        // decides. If none exists, the dialog keeps its own starting place.
        if (QDir(directory).exists()) {
            panel->setDirectory(directory);
            break;
        }
    }
    // fileSelected comes only when a choice is accepted, so cancelling adds nothing. The model is
    // the context object, which ends the connection if the model is destroyed first.
    connect(panel, &QFileDialog::fileSelected, m_model, [model = m_model](const QString& path) {
        // A new rule begins with the VPN action, so adding an application does not by itself send
        // its connections direct.
        model->addRule(path, KelvraAppFilterRule::Kind::application, KelvraAppFilterAction::vpn);
    });
    openPanel(panel);
}

void KelvraMacAppFilterView::chooseProgram()
{
    if (!m_model->canEditRules() || m_panel) {
        return;
    }
    // There is no name filter as in chooseApplication, because Linux executables share no common
    // suffix.
    auto* panel = new QFileDialog(this, Words::localized(Words::chooseProgram));
    panel->setObjectName(QStringLiteral("kelvra.macAppFilter.programPanel"));
    panel->setFileMode(QFileDialog::ExistingFile);
    // A link is what the user chose; the catalog resolves it into the paths it matches.
    panel->setOption(QFileDialog::DontResolveSymlinks);
    // Hidden entries are listed so that programs under dot directories, such as .local/bin in the
    // home directory, can be reached. The entries "." and ".." are left out.
    panel->setFilter(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    panel->setDirectory(QStringLiteral("/usr/bin"));
    connect(panel, &QFileDialog::fileSelected, m_model, [model = m_model](const QString& path) {
        model->addRule(path, KelvraAppFilterRule::Kind::executable, KelvraAppFilterAction::vpn);
    });
    openPanel(panel);
}

void KelvraMacAppFilterView::openPanel(QFileDialog* panel)
{
    // Qt's own dialog, so a path can be typed into its file name field on every desktop.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    // Closing deletes the dialog whether it was accepted or cancelled, and that empties m_panel;
    // otherwise the test in both choose methods would refuse to open another one.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    m_panel = panel;
    // open() returns before the user has chosen, and the path arrives later through fileSelected.
    // Callers therefore connect that signal before they pass the dialog here.
    panel->open();
}

} // namespace kelvra
