/*
 * Lays out a top bar, a row of two buttons and a scrolling text report, and binds them to a view
 * model created as a child of the widget. Clicks go into the model; its stateChanged signal comes
 * back to refresh(), which reads the report and the Clear button's state anew. Show and hide
 * events start and stop the model's periodic ticks, so no ticks run for a hidden screen.
 */
#include "ApplicationLibrary/screens/KelvraDiagnosticsView.h"

#include "ApplicationLibrary/foundation/background/KelvraAppBackground.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraScrollArea.h"
#include "ApplicationLibrary/foundation/KelvraTextButton.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "ApplicationLibrary/screens/KelvraDiagnosticsViewModel.h"
#include "ApplicationLibrary/screens/KelvraScreenTopBar.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kelvra {

namespace {

constexpr int buttonsTop = 16;
constexpr int buttonsBottom = 12;
// Space outside the report's own inset; the constructor adds the two.
constexpr int reportOuterHorizontal = 24;
constexpr int reportOuterVertical = 12;

} // namespace

KelvraDiagnosticsView::KelvraDiagnosticsView(const KelvraStrings& strings, KelvraLanguage language,
                                             KelvraAccountStore& accountStore, KelvraRegionManager& regionManager,
                                             KelvraDiagnosticsState& diagnostics, std::optional<TunnelStatus> vpnStatus,
                                             std::function<void()> onBack, QWidget* parent,
                                             KelvraDelayScheduler tickScheduler, KelvraSystemInfo::Machine machine)
    : QWidget(parent)
    , m_model(new KelvraDiagnosticsViewModel(language, strings, accountStore, regionManager, diagnostics, vpnStatus, this,
                                             std::move(tickScheduler), std::move(machine)))
    , m_clear(new KelvraCompactSecondaryButton(strings.support.clear, false, [this] { m_model->clear(); }))
    , m_report(new KelvraTextLabel({}, KelvraTypography::mono(), KelvraColors::textPrimary()))
{
    setObjectName(QStringLiteral("kelvra.diagnostics"));
    setFont(KelvraTypography::bodyLarge());
    KelvraAppBackground::attach(this);

    auto* copy = new KelvraCompactSecondaryButton(strings.support.copy, true, [this] { m_model->copy(); });
    copy->setObjectName(QStringLiteral("kelvra.diagnostics.copy"));
    m_clear->setObjectName(QStringLiteral("kelvra.diagnostics.clear"));
    // The buttons have no parent yet. They become children of this widget when the row joins the
    // outer layout below, and are deleted with it.
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(horizontalInset, buttonsTop, horizontalInset, buttonsBottom);
    buttons->setSpacing(buttonSpacing);
    buttons->addWidget(copy);
    buttons->addWidget(m_clear);

    // The report is data: it keeps its own direction whatever the interface language.
    m_report->setObjectName(QStringLiteral("kelvra.diagnostics.report"));
    m_report->setWrapping(true);
    m_report->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_report->setLayoutDirection(Qt::LeftToRight);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    // The margins come to 12 + 24 = 36 at the sides and 12 + 12 = 24 above and below.
    const int horizontal = reportInset + reportOuterHorizontal;
    const int vertical = reportInset + reportOuterVertical;
    column->setContentsMargins(horizontal, vertical, horizontal, vertical);
    column->addWidget(m_report);
    // Takes up the spare height, so a short report stays at the top.
    column->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new KelvraScreenTopBar(strings.support.diagnosticsTitle, std::move(onBack),
                                             QStringLiteral("kelvra.screen.back"), true));
    layout->addLayout(buttons);
    // The stretch factor gives the scroll area all the height that the bar and the buttons leave.
    layout->addWidget(new KelvraScrollArea(content), 1);

    connect(m_model, &KelvraDiagnosticsViewModel::stateChanged, this, &KelvraDiagnosticsView::refresh);
    kelvraToast(this, m_model->toast());
    // No signal has reached this widget yet, so the first text and button state are filled in by
    // hand.
    refresh();
}

void KelvraDiagnosticsView::refresh()
{
    // Clear is enabled only while the model holds journal lines, so this must be read again after
    // every change of state.
    m_clear->setEnabled(m_model->canClear());
    m_report->setText(m_model->report());
}

void KelvraDiagnosticsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt can also send show events when the window system brings a window back; appear() ignores a
    // call while it is already running.
    m_model->appear();
}

void KelvraDiagnosticsView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_model->disappear();
}

} // namespace kelvra
