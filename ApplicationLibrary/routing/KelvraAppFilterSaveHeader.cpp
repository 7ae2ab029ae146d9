/*
 * Builds the bar with the two save buttons, the progress line and the two message lines, and keeps
 * it in step with the editor's view model. Five change signals lead to refresh(), which reads the
 * saving conditions, the busy state and the messages anew and sets the widgets from them. Clicks
 * go the other way, as a call of save() on the view model. Besides its widgets the header holds
 * only a reference to the view model, which must therefore outlive it.
 */
#include "ApplicationLibrary/routing/KelvraAppFilterSaveHeader.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraProgressLine.h"
#include "ApplicationLibrary/foundation/KelvraTextButton.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "ApplicationLibrary/routing/KelvraAppFilterEditorViewModel.h"
#include "ApplicationLibrary/routing/KelvraAppFilterPanel.h"
#include "ApplicationLibrary/routing/KelvraAppFilterWords.h"
#include "ApplicationLibrary/routing/KelvraMacAppFilterView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kelvra {

KelvraAppFilterSaveHeader::KelvraAppFilterSaveHeader(KelvraAppFilterEditorViewModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_save(new KelvraPrimaryButton)
    , m_saveApply(new KelvraSecondaryButton)
    , m_progress(new KelvraProgressLine)
    , m_error(KelvraAppFilterPanel::label(KelvraTypography::body(), KelvraColors::error(), QStringLiteral("kelvra.macAppFilter.error")))
    , m_notice(
          KelvraAppFilterPanel::label(KelvraTypography::body(), KelvraColors::textSecondary(), QStringLiteral("kelvra.macAppFilter.notice")))
{
    setObjectName(QStringLiteral("kelvra.macAppFilter.header"));
    setMaximumWidth(KelvraMacAppFilterView::maximumColumnWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(KelvraMacAppFilterView::horizontalPadding, 4, KelvraMacAppFilterView::horizontalPadding, 10);
    layout->setSpacing(8);

    m_save->setObjectName(QStringLiteral("kelvra.macAppFilter.save"));
    m_save->setAction([this] { m_model.save(false); });
    m_saveApply->setObjectName(QStringLiteral("kelvra.macAppFilter.saveApply"));
    m_saveApply->setAction([this] { m_model.save(true); });
    auto* bar = new QHBoxLayout;
    bar->setSpacing(12);
    bar->addWidget(m_save, 1);
    bar->addWidget(m_saveApply, 1);
    // The bar has no parent widget until this call. Adding it to the column also makes the two
    // buttons children of the header, which then owns them.
    layout->addLayout(bar);

    m_progress->setObjectName(QStringLiteral("kelvra.macAppFilter.progress"));
    layout->addWidget(m_progress);
    layout->addWidget(m_error);
    layout->addWidget(m_notice);

    // canSave() depends on the busy flag and the draft, so both of their signals have to end here:
    // without draftChanged the buttons would stay disabled after the first edit.
    const auto refreshNow = [this] { refresh(); };
    KelvraAppFilterWork& work = m_model.work();
    connect(&work, &KelvraAppFilterWork::workingChanged, this, refreshNow);
    connect(&work, &KelvraAppFilterWork::noticeChanged, this, refreshNow);
    connect(&work, &KelvraAppFilterWork::errorChanged, this, refreshNow);
    connect(&m_model.rules(), &KelvraAppFilterDraft::draftChanged, this, refreshNow);
    connect(&m_model, &KelvraAppFilterEditorViewModel::environmentChanged, this, refreshNow);
    // The button titles are set nowhere else in this class, and no signal has fired yet, so both
    // calls are needed for a complete first display.
    retranslate();
    refresh();
}

void KelvraAppFilterSaveHeader::retranslate()
{
    m_save->setTitle(KelvraAppFilterWords::localized(KelvraAppFilterWords::save));
    m_saveApply->setTitle(KelvraAppFilterWords::localized(KelvraAppFilterWords::saveAndApply));
}

void KelvraAppFilterSaveHeader::refresh()
{
    const KelvraAppFilterSaving& saving = m_model.saving();
    // One answer serves both buttons. The second one can be enabled and still hidden, because its
    // offer depends on the service mode and the tunnel, not on the draft.
    const bool canSave = saving.canSave();
    m_save->setEnabled(canSave);
    m_saveApply->setEnabled(canSave);
    KelvraAppFilterPanel::setShown(m_saveApply, saving.offersSaveAndApply());
    KelvraAppFilterPanel::setShown(m_progress, m_model.working());
    KelvraAppFilterPanel::setOptionalText(m_error, m_model.error());
    KelvraAppFilterPanel::setOptionalText(m_notice, m_model.notice());
}

} // namespace kelvra
