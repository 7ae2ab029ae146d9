/*
 * Shows whether the saved rules are in force, with the counts, a helper message and the buttons
 * for set-up and applying. The panel decides nothing itself: refresh() copies texts, colour and
 * visibility from the status monitor, and the buttons only emit signals for the owner to act on.
 * It connects to no model signal, so whoever owns it must call refresh() after each change.
 */
#include "ApplicationLibrary/routing/KelvraAppFilterStatusPanel.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraTextButton.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "ApplicationLibrary/routing/KelvraAppFilterEditorViewModel.h"
#include "ApplicationLibrary/routing/KelvraAppFilterWords.h"

#include <QVBoxLayout>

namespace kelvra {

using Words = KelvraAppFilterWords;

KelvraAppFilterStatusPanel::KelvraAppFilterStatusPanel(QWidget* parent)
    : KelvraAppFilterPanel(8, parent)
    , m_summary(label(KelvraTypography::bodyStrong(), KelvraColors::textSecondary(), QStringLiteral("kelvra.macAppFilter.status")))
    , m_counts(label(KelvraTypography::small(), KelvraColors::textTertiary(), QStringLiteral("kelvra.macAppFilter.status.counts")))
    , m_helper(label(KelvraTypography::body(), KelvraColors::error(), QStringLiteral("kelvra.macAppFilter.status.helper")))
    , m_setUpBlock(new QWidget)
    , m_setUp(new KelvraCompactSecondaryButton)
    , m_setUpNote(label(KelvraTypography::small(), KelvraColors::textSecondary(), QStringLiteral("kelvra.macAppFilter.setup.note")))
    , m_applyNow(new KelvraCompactSecondaryButton)
{
    setObjectName(QStringLiteral("kelvra.macAppFilter.statusPanel"));
    m_setUp->setObjectName(QStringLiteral("kelvra.macAppFilter.setup"));
    m_applyNow->setObjectName(QStringLiteral("kelvra.macAppFilter.applyNow"));
    m_setUp->setAction([this] { Q_EMIT setUpRequested(); });
    m_applyNow->setAction([this] { Q_EMIT applyNowRequested(); });

    // Button and note share one container, so a single setVisible() in refresh() shows or hides
    // both and leaves no gap in the column.
    auto* setUp = new QVBoxLayout(m_setUpBlock);
    setUp->setContentsMargins(0, 0, 0, 0);
    setUp->setSpacing(4);
    setUp->addWidget(m_setUp, 0, Qt::AlignLeading);
    setUp->addWidget(m_setUpNote);

    column()->addWidget(m_summary);
    column()->addWidget(m_counts);
    column()->addWidget(m_helper);
    column()->addWidget(m_setUpBlock);
    column()->addWidget(m_applyNow, 0, Qt::AlignLeading);
}

// The model is passed in for each call and not kept. The button titles are set here too, so a
// change of language needs no method of its own, only another refresh(); before the first call the
// buttons have no title.
void KelvraAppFilterStatusPanel::refresh(KelvraAppFilterEditorViewModel& model)
{
    const KelvraAppFilterStatusMonitor& status = model.statusMonitor();
    // Text and colour come from one evaluation of the state, so they cannot contradict each other.
    const KelvraAppFilterApplyState::Summary summary = status.applyState().summary();
    m_summary->setText(summary.text);
    m_summary->setColor(summary.color);
    KelvraAppFilterPanel::setOptionalText(m_counts, status.countsLine());
    KelvraAppFilterPanel::setOptionalText(m_helper, status.helperLine());

    m_setUpBlock->setVisible(status.offersSetUp());
    m_setUp->setTitle(Words::localized(Words::setUp));
    // Working only disables the button; whether it is visible depends on the tunnel, so it does
    // not vanish during an operation for that reason alone.
    m_setUp->setEnabled(!model.working());
    m_setUpNote->setText(Words::localized(Words::setUpNote));

    // Offered only while the state is previousRulesActive and nothing is unsaved, as applying uses
    // the saved rules and not the draft.
    m_applyNow->setVisible(status.offersApplyNow());
    m_applyNow->setTitle(Words::localized(Words::applyNow));
    m_applyNow->setEnabled(!model.working());
}

} // namespace kelvra
