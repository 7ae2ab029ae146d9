/*
 * Fills a panel with three labels: the routing mode's name, a fixed explanation and a note chosen
 * by the mode. refresh() reads the policy again at each environmentChanged signal, while
 * retranslate() also resets the explanation, which depends on the language alone.
 */
#include "ApplicationLibrary/routing/KelvraAppFilterModeSection.h"

#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "ApplicationLibrary/routing/KelvraAppFilterEditorViewModel.h"
#include "ApplicationLibrary/routing/KelvraAppFilterWords.h"

#include <QVBoxLayout>

namespace kelvra {

KelvraAppFilterModeSection::KelvraAppFilterModeSection(KelvraAppFilterEditorViewModel& model, QWidget* parent)
    : KelvraAppFilterPanel(8, parent)
    , m_model(model)
    , m_title(label(KelvraTypography::rowTitle(), KelvraColors::textPrimary(), QStringLiteral("kelvra.macAppFilter.mode.title")))
    , m_explanation(
          label(KelvraTypography::body(), KelvraColors::textSecondary(), QStringLiteral("kelvra.macAppFilter.mode.explanation")))
    , m_note(label(KelvraTypography::body(), KelvraColors::textSecondary(), QStringLiteral("kelvra.macAppFilter.mode.note")))
{
    setObjectName(QStringLiteral("kelvra.macAppFilter.mode"));
    column()->addWidget(m_title);
    column()->addWidget(m_explanation);
    column()->addWidget(m_note);
    // The model is kept by reference and must outlive the section; the connection itself ends with
    // either object.
    connect(&m_model, &KelvraAppFilterEditorViewModel::environmentChanged, this, [this] { refresh(); });
    retranslate();
}

void KelvraAppFilterModeSection::retranslate()
{
    m_explanation->setText(KelvraAppFilterWords::localized(KelvraAppFilterWords::modeExplanation));
    refresh();
}

void KelvraAppFilterModeSection::refresh()
{
    using Words = KelvraAppFilterWords;
    m_title->setText(Words::format(Words::routingMode, { m_model.routingModeName() }));
    // Full VPN shows the note on direct exceptions in the accent colour, the other modes the note
    // on rule priority in the secondary colour. Text and colour are both set at each call, since
    // one label serves both cases and would otherwise keep the previous mode's colour.
    const bool fullVPN = m_model.environment().routing.policy().mode == KelvraRoutingMode::fullVPN;
    m_note->setText(Words::localized(fullVPN ? Words::directException : Words::rulePriority));
    m_note->setColor(fullVPN ? KelvraColors::accent() : KelvraColors::textSecondary());
}

} // namespace kelvra
