#pragma once
// A region's measured quality on its tile: a turning spinner while the region is being
// checked, else four signal bars (accent on the selected tile, grey for an unavailable or
// unmeasured region). 24 by 16.

#include "ApplicationLibrary/catalog/KelvraConnectionQuality.h"

#include <QWidget>

namespace kelvra {

class KelvraActivitySpinner;
class KelvraSignalBarsView;

class KelvraQualityIndicatorView : public QWidget {
    Q_OBJECT

public:
    // The spinner is drawn at this share of its natural size.
    static constexpr qreal spinnerScale = 0.7;

    KelvraQualityIndicatorView(KelvraConnectionQuality quality, bool selected, bool isUnmeasured, QWidget* parent = nullptr);

    void set(KelvraConnectionQuality quality, bool selected, bool isUnmeasured);
    bool showsSpinner() const;
    KelvraSignalBarsView* bars() const { return m_bars; }
    KelvraActivitySpinner* spinner() const { return m_spinner; }

    // 0 while unmeasured; else the quality's bars.
    static int activeBars(KelvraConnectionQuality quality, bool isUnmeasured);

private:
    KelvraSignalBarsView* m_bars;
    KelvraActivitySpinner* m_spinner;
};

} // namespace kelvra
