/*
 * Builds the routing screen's widgets once and then redraws them from the view model. Clicks go to
 * the model, its change signals and those of the rule form come back to refresh(), and refresh()
 * sets texts, visibility and enabled flags anew, so the click handlers leave the widgets alone.
 * Showing and hiding the screen tells the model when to load the stored policy and when an Apply
 * may no longer close it. The delete confirmation is created on demand and follows the form's
 * pending deletion.
 */
#include "ApplicationLibrary/routing/KelvraAppFilterView.h"

#include "ApplicationLibrary/foundation/background/KelvraAppBackground.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraConfirmDialog.h"
#include "ApplicationLibrary/foundation/KelvraLoadingButton.h"
#include "ApplicationLibrary/foundation/KelvraProgressLine.h"
#include "ApplicationLibrary/foundation/KelvraScrollArea.h"
#include "ApplicationLibrary/foundation/KelvraTextButton.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "ApplicationLibrary/routing/KelvraAppFilterViewModel.h"
#include "ApplicationLibrary/routing/KelvraRoutingChoiceRow.h"
#include "ApplicationLibrary/routing/KelvraRoutingPlainButton.h"
#include "ApplicationLibrary/routing/KelvraRoutingRulesEditor.h"
#include "ApplicationLibrary/routing/KelvraRoutingWords.h"
#include "ApplicationLibrary/screens/KelvraScreenTopBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kelvra {

namespace {

using W = KelvraRoutingWords;

// One choice on the screen. Title and detail refer to the untranslated word constants, so each
// refresh can look up the current language.
struct ModeRow {
    KelvraRoutingMode mode;
    std::optional<KelvraDirectCountry> country;
    const QString& title;
    const QString* detail;
    const char* icon;
    const char* identifier;
};

// The order here is the order on screen, and the index is also the index into m_modes, so a new
// row means raising both array sizes. The three country rows all carry chinaDirect, and only the
// country field tells China, Russia and Iran apart. The table is static because the click handlers
// keep references to its rows.
const std::array<ModeRow, 5>& modeRows()
{
    static const std::array<ModeRow, 5> rows { {
        { KelvraRoutingMode::fullVPN, std::nullopt, W::fullVPN, &W::fullVPNDetail, "shield", "kelvra.routing.mode.fullVPN" },
        { KelvraRoutingMode::chinaDirect, KelvraDirectCountry::cn, W::chinaDirect, nullptr, "globe",
            "kelvra.routing.mode.chinaDirect.cn" },
        { KelvraRoutingMode::chinaDirect, KelvraDirectCountry::ru, W::russiaDirect, nullptr, "globe",
            "kelvra.routing.mode.chinaDirect.ru" },
        { KelvraRoutingMode::chinaDirect, KelvraDirectCountry::ir, W::iranDirect, nullptr, "globe",
            "kelvra.routing.mode.chinaDirect.ir" },
        { KelvraRoutingMode::customRules, std::nullopt, W::customRules, &W::customRulesDetail, "slider.horizontal.3",
            "kelvra.routing.mode.customRules" },
    } };
    return rows;
}

std::optional<QString> detailText(const ModeRow& row)
{
    return row.detail ? std::optional(W::localized(*row.detail)) : std::nullopt;
}

KelvraTextLabel* wrappingText(const KelvraTextStyle& style, const QColor& color, const char* identifier)
{
    auto* label = new KelvraTextLabel(QString(), style, color);
    label->setObjectName(QString::fromLatin1(identifier));
    label->setWrapping(true);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    return label;
}

} // namespace

KelvraAppFilterView::KelvraAppFilterView(KelvraStrings strings, KelvraAppFilterEnvironment environment,
    std::function<void()> onBack, QWidget* parent)
    : QWidget(parent)
    , m_strings(std::move(strings))
    , m_model(new KelvraAppFilterViewModel(environment, onBack, this))
    , m_topBar(new KelvraScreenTopBar(W::localized(W::title), onBack, QStringLiteral("kelvra.routing.back"), true, false))
{
    setObjectName(QStringLiteral("kelvra.routing"));
    setFont(KelvraTypography::bodyLarge());
    KelvraAppBackground::attach(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_topBar);
    auto* scroll = new KelvraScrollArea(buildColumn());
    scroll->setObjectName(QStringLiteral("kelvra.routing.scroll"));
    layout->addWidget(scroll, 1);

    // One click can raise several of these signals, for example draftChanged and then
    // canApplyChanged. Each causes the same full refresh, so their order does not matter.
    const auto refreshOn = [this](auto signal) { connect(m_model, signal, this, &KelvraAppFilterView::refresh); };
    refreshOn(&KelvraAppFilterViewModel::draftChanged);
    refreshOn(&KelvraAppFilterViewModel::errorChanged);
    refreshOn(&KelvraAppFilterViewModel::savingChanged);
    refreshOn(&KelvraAppFilterViewModel::updatingChanged);
    refreshOn(&KelvraAppFilterViewModel::canApplyChanged);
    connect(&m_model->form(), &KelvraRoutingRuleForm::changed, this, &KelvraAppFilterView::refresh);
    refresh();
}

QWidget* KelvraAppFilterView::buildColumn()
{
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("kelvra.routing.column"));
    column->setMaximumWidth(maximumColumnWidth);
    m_column = column;

    m_hint = wrappingText(KelvraTypography::body(), KelvraColors::textSecondary(), "kelvra.routing.defaultHint");
    m_exceptions = wrappingText(KelvraTypography::body(), KelvraColors::accent(), "kelvra.routing.appExceptions");
    m_countryStatus = wrappingText(KelvraTypography::bodyXLarge(), KelvraColors::textPrimary(), "kelvra.routing.countryStatus");
    m_download = new KelvraRoutingPlainButton(QString(), [this] { m_model->downloadCountryRules(); });
    m_download->setObjectName(QStringLiteral("kelvra.routing.downloadChina"));
    m_downloadProgress = new KelvraProgressLine;
    m_downloadProgress->setObjectName(QStringLiteral("kelvra.routing.downloadProgress"));
    m_rulesEditor = new KelvraRoutingRulesEditor(*m_model, m_strings.auth.cancel);
    m_error = wrappingText(KelvraTypography::bodyLarge(), KelvraColors::error(), "kelvra.routing.error");
    m_apply = new KelvraPrimaryButton(QString(), true, [this] { m_model->applyRouting(); });
    m_apply->setObjectName(QStringLiteral("kelvra.routing.apply"));
    m_applyProgress = new KelvraProgressLine;
    m_applyProgress->setObjectName(QStringLiteral("kelvra.routing.applyProgress"));

    auto* items = new QVBoxLayout(column);
    items->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    items->setSpacing(columnSpacing);
    items->addWidget(buildModes());
    items->addWidget(m_hint);
    items->addWidget(m_exceptions);
    items->addWidget(m_countryStatus);
    items->addWidget(m_download, 0, Qt::AlignLeading);
    items->addWidget(m_downloadProgress);
    items->addWidget(m_rulesEditor);
    items->addWidget(m_error);
    items->addWidget(m_apply);
    items->addWidget(m_applyProgress);
    items->addStretch(1);

    // The column is centred in whatever width the scroll view gives.
    auto* page = new QWidget;
    auto* centred = new QHBoxLayout(page);
    centred->setContentsMargins(0, 0, 0, 0);
    // The column has the only stretch factor, so it takes the width first and the sides share what
    // is left beyond its maximum. With 1000 pixels the column gets 600 and each side 200; with 400
    // it fills all 400, and the padding of 24 on both sides leaves 352 for the content.
    centred->addStretch(0);
    centred->addWidget(column, 1);
    centred->addStretch(0);
    return page;
}

QWidget* KelvraAppFilterView::buildModes()
{
    auto* modes = new QWidget;
    modes->setObjectName(QStringLiteral("kelvra.routing.modes"));
    auto* stack = new QVBoxLayout(modes);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(modeSpacing);
    for (std::size_t index = 0; index < modeRows().size(); ++index) {
        const ModeRow& row = modeRows()[index];
        // The choice starts unselected. A click changes only the draft in the model, and
        // refreshModes() then marks the row that matches.
        auto* choice = new KelvraRoutingChoiceRow(W::localized(row.title), detailText(row), QString::fromLatin1(row.icon), false,
            [this, &row] { m_model->selectMode(row.mode, row.country); });
        choice->setObjectName(QString::fromLatin1(row.identifier));
        stack->addWidget(choice);
        m_modes[index] = choice;
    }
    return modes;
}

void KelvraAppFilterView::refresh()
{
    m_topBar->titleLabel()->setText(W::localized(W::title));
    refreshModes();
    m_hint->setText(W::localized(W::defaultHint));

    const std::optional<QString> exceptions = m_model->exceptionSummary();
    m_exceptions->setText(exceptions.value_or(QString()));
    // A hidden label takes no room in the layout, while an empty visible one would still add the
    // column's spacing of 20.
    m_exceptions->setVisible(exceptions.has_value());

    refreshCountryBlock();
    m_rulesEditor->setVisible(m_model->draft().mode == KelvraRoutingMode::customRules);
    m_rulesEditor->refresh();

    m_error->setText(m_model->error().value_or(QString()));
    m_error->setVisible(m_model->error().has_value());
    m_apply->setTitle(W::localized(W::applyRouting));
    // Asks canApply() for a fresh answer, because the model emits draftChanged and savingChanged
    // before it updates its own remembered flag.
    m_apply->setEnabled(m_model->canApply());
    m_applyProgress->setVisible(m_model->saving());
    // This also disables Apply and the download button. Qt keeps each child's own enabled flag, so
    // a button switched off above stays off when saving ends.
    m_column->setEnabled(!m_model->saving());
    refreshConfirmation();
}

void KelvraAppFilterView::refreshModes()
{
    for (std::size_t index = 0; index < modeRows().size(); ++index) {
        const ModeRow& row = modeRows()[index];
        KelvraRoutingChoiceRow* choice = m_modes[index];
        choice->setTitle(W::localized(row.title));
        choice->setDetail(detailText(row));
        choice->setSelected(m_model->isSelected(row.mode, row.country));
    }
}

void KelvraAppFilterView::refreshCountryBlock()
{
    const bool shown = m_model->draft().mode == KelvraRoutingMode::chinaDirect;
    m_countryStatus->setText(W::localized(m_model->countryRulesReady() ? W::countryReady : W::countryWaiting));
    m_download->setTitle(W::localized(W::downloadCountryRules));
    m_download->setEnabled(!m_model->updating());
    m_countryStatus->setVisible(shown);
    m_download->setVisible(shown);
    // A download goes on when the user picks another mode: its progress line hides with the block,
    // but Apply stays off until updating() is false.
    m_downloadProgress->setVisible(shown && m_model->updating());
}

// Brings the dialog in line with the form's pending deletion. Since refresh() runs on many
// signals, a dialog that is already open is left alone and not built twice.
void KelvraAppFilterView::refreshConfirmation()
{
    const bool wanted = m_model->form().pendingDelete().has_value();
    if (wanted && !m_confirmation) {
        KelvraConfirmDialog::Fields fields;
        fields.title = W::localized(W::deleteRuleQuestion);
        fields.confirmTitle = W::localized(W::deleteRule);
        fields.cancelTitle = m_strings.auth.cancel;
        fields.destructive = true;
        // Both callbacks only change the model. Once the pending rule is cleared, the next refresh
        // finds no dialog wanted and removes it. The guarded pointer covers a callback that runs
        // after the model is gone.
        fields.onDismiss = [model = QPointer(m_model)] {
            if (model) {
                model->cancelDelete();
            }
        };
        fields.onConfirm = [model = QPointer(m_model)] {
            if (model) {
                model->confirmDelete();
            }
        };
        m_confirmation = new KelvraConfirmDialog(std::move(fields), this);
        m_confirmation->setObjectName(QStringLiteral("kelvra.routing.deleteConfirmation"));
        m_confirmation->confirmButton()->button()->setObjectName(QStringLiteral("kelvra.routing.deleteConfirmation.confirm"));
        m_confirmation->cancelButton()->setObjectName(QStringLiteral("kelvra.routing.deleteConfirmation.cancel"));
        m_confirmation->show();
    } else if (!wanted && m_confirmation) {
        // Its own button may be the one that ended it.
        m_confirmation->hide();
        m_confirmation->deleteLater();
        // Cleared by hand, because the QPointer would stay set until the deferred deletion runs,
        // and a new request before that would find the old, hidden dialog.
        m_confirmation = nullptr;
    }
}

void KelvraAppFilterView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimised window. They
    // are skipped because appear() replaces the draft with the stored policy, which would throw
    // away edits in progress.
    if (!event->spontaneous()) {
        m_model->appear();
        // setDraft() is silent when the draft is unchanged, and nothing here listens to the
        // per-application filter, so this call is what renews the exception summary.
        refresh();
    }
}

void KelvraAppFilterView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A minimised screen still counts as shown, so an Apply that ends meanwhile can close it.
    if (!event->spontaneous()) {
        m_model->disappear();
    }
}

void KelvraAppFilterView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        refresh();
    }
}

} // namespace kelvra
