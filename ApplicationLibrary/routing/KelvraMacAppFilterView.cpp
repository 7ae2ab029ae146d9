#include "ApplicationLibrary/routing/KelvraMacAppFilterView.h"

#include "ApplicationLibrary/catalog/KelvraAppFilterCatalog.h"
#include "ApplicationLibrary/foundation/background/KelvraAppBackground.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraConfirmDialog.h"
#include "ApplicationLibrary/foundation/KelvraLoadingButton.h"
#include "ApplicationLibrary/foundation/KelvraProgressLine.h"
#include "ApplicationLibrary/foundation/KelvraScrollArea.h"
#include "ApplicationLibrary/foundation/KelvraTextButton.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "ApplicationLibrary/routing/KelvraMacAppFilterActionPicker.h"
#include "ApplicationLibrary/routing/KelvraMacAppFilterCandidateRow.h"
#include "ApplicationLibrary/routing/KelvraMacAppFilterLimitations.h"
#include "ApplicationLibrary/routing/KelvraMacAppFilterPanel.h"
#include "ApplicationLibrary/routing/KelvraMacAppFilterRuleRow.h"
#include "ApplicationLibrary/routing/KelvraMacAppFilterStatusPanel.h"
#include "ApplicationLibrary/routing/KelvraMacAppFilterViewModel.h"
#include "ApplicationLibrary/routing/KelvraMacAppFilterWords.h"
#include "ApplicationLibrary/screens/KelvraScreenTopBar.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSet>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kelvra {

namespace {

using Words = KelvraMacAppFilterWords;

// `widget` centred in the full width, at most as wide as its maximum.
QWidget* centred(QWidget* widget)
{
    auto* band = new QWidget;
    auto* layout = new QHBoxLayout(band);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(0);
    layout->addWidget(widget, 1);
    layout->addStretch(0);
    return band;
}

void setShown(QWidget* widget, bool shown)
{
    if (widget->isHidden() == shown) {
        widget->setVisible(shown);
    }
}

// The dialog may be closing from its own button's click, so it is deleted later; until then
// it leaves the editor, so nothing finds it among the editor's widgets.
void closeDialog(QPointer<KelvraConfirmDialog>& dialog)
{
    dialog->hide();
    dialog->setParent(nullptr);
    dialog->deleteLater();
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
    palette.setColor(QPalette::Disabled, QPalette::Text, KelvraColors::textTertiary());
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, KelvraColors::textTertiary());
    return palette;
}

} // namespace

KelvraMacAppFilterView::KelvraMacAppFilterView(KelvraStrings strings, KelvraMacAppFilterEnvironment environment,
    std::function<void()> onBack, QWidget* parent)
    : QWidget(parent)
    , m_strings(std::move(strings))
    , m_model(new KelvraMacAppFilterViewModel(std::move(environment), std::move(onBack), this))
    , m_topBar(new KelvraScreenTopBar(m_strings.appFilter.title, [this] { m_model->back(); },
          QStringLiteral("kelvra.macAppFilter.back"), true, false))
{
    setObjectName(QStringLiteral("kelvra.macAppFilter"));
    setFont(KelvraTypography::bodyLarge());
    // The editor is always dark, like every product screen.
    setPalette(darkPalette(palette()));
    KelvraAppBackground::attach(this);

    QWidget* content = centred(buildColumn());
    // Set once here: every picker and menu of the rows inherits it.
    content->setStyleSheet(KelvraMacAppFilterActionPicker::styleSheet());
    auto* scroll = new KelvraScrollArea(content);
    scroll->setObjectName(QStringLiteral("kelvra.macAppFilter.scroll"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_topBar);
    layout->addWidget(centred(buildHeader()));
    layout->addWidget(scroll, 1);

    connectModel();
    retranslate();
    refreshHeader();
    refreshMode();
    refreshStatus();
    refreshUnreadable();
    refreshRules();
    rebuildCandidates();
    refreshEditable();
}

KelvraMacAppFilterView::~KelvraMacAppFilterView()
{
    if (m_panel) {
        delete m_panel.data();
    }
}

void KelvraMacAppFilterView::connectModel()
{
    KelvraMacAppFilterViewModel* model = m_model;
    const auto header = [this] { refreshHeader(); };
    const auto status = [this] { refreshStatus(); };
    connect(model, &KelvraMacAppFilterViewModel::workingChanged, this, [this] {
        refreshHeader();
        refreshStatus();
        refreshEditable();
    });
    connect(model, &KelvraMacAppFilterViewModel::noticeChanged, this, header);
    connect(model, &KelvraMacAppFilterViewModel::errorChanged, this, header);
    connect(model, &KelvraMacAppFilterViewModel::statusChanged, this, status);
    connect(model, &KelvraMacAppFilterViewModel::draftChanged, this, [this] {
        refreshHeader();
        refreshStatus();
        refreshRules();
        refreshCandidateVisibility();
    });
    connect(model, &KelvraMacAppFilterViewModel::searchChanged, this, [this] {
        if (m_search->text() != m_model->search()) {
            m_search->setText(m_model->search());
        }
        refreshRuleVisibility();
        refreshCandidateVisibility();
    });
    connect(model, &KelvraMacAppFilterViewModel::candidatesChanged, this, [this] { rebuildCandidates(); });
    connect(model, &KelvraMacAppFilterViewModel::loadingAppsChanged, this, [this] { refreshCandidateVisibility(); });
    connect(model, &KelvraMacAppFilterViewModel::environmentChanged, this, [this] {
        refreshHeader();
        refreshMode();
        refreshStatus();
        refreshUnreadable();
        refreshEditable();
        refreshRules();
    });
    connect(model, &KelvraMacAppFilterViewModel::pendingDeleteChanged, this, [this] { refreshConfirmations(); });
    connect(model, &KelvraMacAppFilterViewModel::confirmDiscardChanged, this, [this] { refreshConfirmations(); });
    connect(model, &KelvraMacAppFilterViewModel::showLimitsChanged, this, [this] { m_limitations->setExpanded(m_model->showLimits()); });
}

KelvraConfirmDialog* KelvraMacAppFilterView::confirmation() const
{
    return m_deleteDialog ? m_deleteDialog.data() : m_discardDialog.data();
}

// ---- Showing ----

void KelvraMacAppFilterView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous() && !m_model->shown()) {
        m_model->appear();
    }
}

void KelvraMacAppFilterView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous()) {
        m_model->disappear();
    }
}

void KelvraMacAppFilterView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        refreshHeader();
        refreshMode();
        refreshStatus();
        refreshUnreadable();
        refreshRules();
        for (KelvraMacAppFilterCandidateRow* row : std::as_const(m_candidateRows)) {
            row->retranslate();
        }
        refreshCandidateVisibility();
    }
}

// ---- Texts and state ----

void KelvraMacAppFilterView::retranslate()
{
    m_save->setTitle(Words::localized(Words::save));
    m_saveApply->setTitle(Words::localized(Words::saveAndApply));
    m_modeExplanation->setText(Words::localized(Words::modeExplanation));
    m_startOver->setTitle(Words::localized(Words::startOver));
    m_search->setPlaceholderText(m_strings.appFilter.searchPlaceholder);
    m_addApp->setTitle(Words::localized(Words::addApp));
    m_addProgram->setTitle(Words::localized(Words::addProgram));
    m_rulesHeading->setText(Words::localized(Words::configuredRules));
    m_noRules->setText(Words::localized(Words::noRules));
    m_programsHeading->setText(Words::localized(Words::programs));
    m_terminalNote->setText(Words::localized(Words::terminalNote));
    m_applicationsHeading->setText(Words::localized(Words::applications));
    m_limitations->retranslate();
}

void KelvraMacAppFilterView::refreshHeader()
{
    const bool canSave = m_model->canSave();
    m_save->setEnabled(canSave);
    m_saveApply->setEnabled(canSave);
    setShown(m_saveApply, m_model->offersSaveAndApply());
    setShown(m_progress, m_model->working());
    KelvraMacAppFilterPanel::setOptionalText(m_error, m_model->error());
    KelvraMacAppFilterPanel::setOptionalText(m_notice, m_model->notice());
}

void KelvraMacAppFilterView::refreshMode()
{
    m_modeTitle->setText(Words::format(Words::routingMode, { m_model->routingModeName() }));
    const bool fullVPN = m_model->routingMode() == KelvraRoutingMode::fullVPN;
    m_modeNote->setText(Words::localized(fullVPN ? Words::directException : Words::rulePriority));
    m_modeNote->setColor(fullVPN ? KelvraColors::accent() : KelvraColors::textSecondary());
}

void KelvraMacAppFilterView::refreshStatus() { m_statusPanel->refresh(*m_model); }

void KelvraMacAppFilterView::refreshUnreadable()
{
    const std::optional<QString> error = m_model->loadError();
    setShown(m_unreadable, error.has_value());
    if (error) {
        m_unreadableText->setText(Words::localized(Words::unreadablePrefix) + QLatin1Char(' ') + *error);
    }
}

void KelvraMacAppFilterView::refreshEditable()
{
    const bool editable = m_model->canEditRules();
    m_addApp->setEnabled(editable);
    m_addProgram->setEnabled(editable);
    m_startOver->setEnabled(!m_model->working());
    for (KelvraMacAppFilterRuleRow* row : std::as_const(m_ruleRows)) {
        row->setEditable(editable);
    }
    for (KelvraMacAppFilterCandidateRow* row : std::as_const(m_candidateRows)) {
        row->setEditable(editable);
    }
}

// ---- Rules ----

void KelvraMacAppFilterView::refreshRules()
{
    const QList<KelvraAppFilterRule>& rules = m_model->draft().rules;
    const KelvraRoutingMode mode = m_model->routingMode();
    const bool editable = m_model->canEditRules();
    QList<QUuid> order;
    for (const KelvraAppFilterRule& rule : rules) {
        KelvraMacAppFilterRuleRow* row = m_ruleRows.value(rule.id);
        if (!row) {
            row = new KelvraMacAppFilterRuleRow;
            connect(row, &KelvraMacAppFilterRuleRow::actionChosen, m_model, &KelvraMacAppFilterViewModel::setRuleAction);
            connect(row, &KelvraMacAppFilterRuleRow::deleteRequested, m_model, &KelvraMacAppFilterViewModel::requestDelete);
            // Rows already shown follow the working state and the file's readability in
            // refreshEditable(); a draft change moves neither.
            row->setEditable(editable);
            m_ruleRows.insert(rule.id, row);
        }
        row->setRule(rule, mode);
        order.append(rule.id);
    }
    for (auto it = m_ruleRows.begin(); it != m_ruleRows.end();) {
        if (!order.contains(it.key())) {
            delete it.value();
            it = m_ruleRows.erase(it);
        } else {
            ++it;
        }
    }
    if (order != m_ruleOrder) {
        for (const QUuid& id : order) {
            m_ruleList->removeWidget(m_ruleRows.value(id));
        }
        for (const QUuid& id : order) {
            m_ruleList->addWidget(m_ruleRows.value(id));
        }
        m_ruleOrder = order;
    }
    setShown(m_noRules, rules.isEmpty());
    refreshRuleVisibility();
}

void KelvraMacAppFilterView::refreshRuleVisibility()
{
    const QString search = m_model->search();
    for (KelvraMacAppFilterRuleRow* row : std::as_const(m_ruleRows)) {
        setShown(row, KelvraMacAppFilterViewModel::ruleMatches(row->rule(), search));
    }
}

// ---- Candidates ----

void KelvraMacAppFilterView::rebuildCandidates()
{
    qDeleteAll(m_candidateRows);
    m_candidateRows.clear();
    const auto add = [this](const KelvraAppFilterCandidate& candidate, QVBoxLayout* list) {
        auto* row = new KelvraMacAppFilterCandidateRow(candidate);
        connect(row, &KelvraMacAppFilterCandidateRow::chosen, m_model,
            [this](const KelvraAppFilterCandidate& chosen, KelvraAppFilterAction action) { m_model->addCandidate(chosen, action); });
        list->addWidget(row);
        m_candidateRows.append(row);
    };
    for (const KelvraAppFilterCandidate& candidate : m_model->programs()) {
        add(candidate, m_programList);
    }
    for (const KelvraAppFilterCandidate& candidate : m_model->installed()) {
        add(candidate, m_applicationList);
    }
    refreshEditable();
    refreshCandidateVisibility();
}

void KelvraMacAppFilterView::refreshCandidateVisibility()
{
    QSet<QString> offered;
    const QList<KelvraAppFilterCandidate> programs = m_model->filteredPrograms();
    const QList<KelvraAppFilterCandidate> applications = m_model->filteredApplications();
    for (const KelvraAppFilterCandidate& candidate : programs) {
        offered.insert(candidate.id());
    }
    for (const KelvraAppFilterCandidate& candidate : applications) {
        offered.insert(candidate.id());
    }
    for (KelvraMacAppFilterCandidateRow* row : std::as_const(m_candidateRows)) {
        setShown(row, offered.contains(row->candidate().id()));
    }
    setShown(m_programsSection, !programs.isEmpty());
    const bool loading = m_model->loadingApps();
    if (loading) {
        m_applicationsState->setText(m_strings.appFilter.loading);
    } else {
        m_applicationsState->setText(m_strings.appFilter.noAppsFound);
    }
    setShown(m_applicationsState, loading || applications.isEmpty());
}

// ---- Confirmations ----

void KelvraMacAppFilterView::refreshConfirmations()
{
    if (m_model->pendingDelete() && !m_deleteDialog) {
        m_deleteDialog = openConfirmation(QStringLiteral("kelvra.macAppFilter.confirmDelete"), Words::localized(Words::deleteQuestion),
            Words::localized(Words::deleteRule), m_strings.auth.cancel, &KelvraMacAppFilterViewModel::confirmDelete,
            &KelvraMacAppFilterViewModel::cancelDelete);
    } else if (!m_model->pendingDelete() && m_deleteDialog) {
        closeDialog(m_deleteDialog);
    }

    if (m_model->confirmDiscard() && !m_discardDialog) {
        m_discardDialog = openConfirmation(QStringLiteral("kelvra.macAppFilter.confirmDiscard"),
            Words::localized(Words::discardQuestion), Words::localized(Words::discardChanges), Words::localized(Words::keepEditing),
            &KelvraMacAppFilterViewModel::discardChanges, &KelvraMacAppFilterViewModel::keepEditing);
    } else if (!m_model->confirmDiscard() && m_discardDialog) {
        closeDialog(m_discardDialog);
    }
}

KelvraConfirmDialog* KelvraMacAppFilterView::openConfirmation(const QString& name, const QString& title, const QString& confirmTitle,
    const QString& cancelTitle, void (KelvraMacAppFilterViewModel::*onConfirm)(), void (KelvraMacAppFilterViewModel::*onDismiss)())
{
    // The dialog may outlive the model by a moment while it closes.
    const auto call = [model = QPointer(m_model)](void (KelvraMacAppFilterViewModel::*answer)()) {
        return [model, answer] {
            if (model) {
                (model->*answer)();
            }
        };
    };
    KelvraConfirmDialog::Fields fields;
    fields.title = title;
    fields.confirmTitle = confirmTitle;
    fields.cancelTitle = cancelTitle;
    fields.destructive = true;
    fields.onConfirm = call(onConfirm);
    fields.onDismiss = call(onDismiss);
    auto* dialog = new KelvraConfirmDialog(std::move(fields), this);
    dialog->setObjectName(name);
    dialog->confirmButton()->button()->setObjectName(name + QStringLiteral(".confirm"));
    dialog->cancelButton()->setObjectName(name + QStringLiteral(".cancel"));
    dialog->show();
    return dialog;
}

// ---- File panels ----

QFileDialog* KelvraMacAppFilterView::openPanel() const { return m_panel.data(); }

void KelvraMacAppFilterView::chooseApplication()
{
    if (!m_model->canEditRules() || m_panel) {
        return;
    }
    auto* panel = new QFileDialog(this, Words::localized(Words::chooseApplication));
    panel->setObjectName(QStringLiteral("kelvra.macAppFilter.appPanel"));
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setNameFilter(Words::localized(Words::applicationFiles) + QStringLiteral(" (*.desktop)"));
    for (const QString& directory : KelvraAppFilterCatalog::applicationDirectories()) {
        if (QDir(directory).exists()) {
            panel->setDirectory(directory);
            break;
        }
    }
    connect(panel, &QFileDialog::fileSelected, m_model, [model = m_model](const QString& path) {
        model->addRule(path, KelvraAppFilterRule::Kind::application, KelvraAppFilterAction::vpn);
    });
    openPanel(panel);
}

void KelvraMacAppFilterView::chooseProgram()
{
    if (!m_model->canEditRules() || m_panel) {
        return;
    }
    auto* panel = new QFileDialog(this, Words::localized(Words::chooseProgram));
    panel->setObjectName(QStringLiteral("kelvra.macAppFilter.programPanel"));
    panel->setFileMode(QFileDialog::ExistingFile);
    // A link is what the user chose; the catalog resolves it into the paths it matches.
    panel->setOption(QFileDialog::DontResolveSymlinks);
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
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    m_panel = panel;
    panel->open();
}

} // namespace kelvra
