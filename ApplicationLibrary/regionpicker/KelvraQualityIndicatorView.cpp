/*
 * Shows either a turning spinner or a row of signal bars in one small fixed frame. Both children
 * are built once and kept; set() decides which of the two is visible, and the constructor ends in
 * the same call, so a new view and an updated one take one path. The bars are fed even while
 * hidden, so they are already right when the spinner goes.
 */
#include "ApplicationLibrary/regionpicker/KelvraQualityIndicatorView.h"

#include "ApplicationLibrary/foundation/KelvraActivitySpinner.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/regionpicker/KelvraSignalBarsView.h"

#include <QStackedLayout>

namespace kelvra {
namespace {

// The natural size of a small indeterminate indicator.
constexpr qreal kSpinnerDiameter = 20;

} // namespace

KelvraQualityIndicatorView::KelvraQualityIndicatorView(KelvraConnectionQuality quality, bool selected, bool isUnmeasured, QWidget* parent)
    : QWidget(parent)
    , m_bars(new KelvraSignalBarsView(0, KelvraColors::textPrimary(), false, { 5, 8, 11, 14 }, this))
    , m_spinner(new KelvraActivitySpinner(KelvraColors::accent(), kSpinnerDiameter * spinnerScale,
          QSize(KelvraSignalBarsView::frameWidth, KelvraSignalBarsView::frameHeight), this))
{
    setFixedSize(KelvraSignalBarsView::frameWidth, KelvraSignalBarsView::frameHeight);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    set(quality, selected, isUnmeasured);
}

int KelvraQualityIndicatorView::activeBars(KelvraConnectionQuality quality, bool isUnmeasured)
{
    return isUnmeasured ? 0 : signalBars(quality);
}

void KelvraQualityIndicatorView::set(KelvraConnectionQuality quality, bool selected, bool isUnmeasured)
{
    // Unmeasured wins over checking: a region that is both gets zero bars, not the spinner.
    const bool spinner = quality == KelvraConnectionQuality::checking && !isUnmeasured;
    m_spinner->setVisible(spinner);
    m_bars->setVisible(!spinner);
    m_bars->setBars(activeBars(quality, isUnmeasured), selected ? KelvraColors::accent() : KelvraColors::textPrimary(),
        quality == KelvraConnectionQuality::unavailable || isUnmeasured);
}

// isHidden() reads the spinner's own flag, so the answer holds before the window is shown, when
// isVisible() would still be false.
bool KelvraQualityIndicatorView::showsSpinner() const { return !m_spinner->isHidden(); }

} // namespace kelvra
