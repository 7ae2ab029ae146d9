#pragma once
// The two-colour product name: "Kel" in a colour of the caller's choice and "vra" in the
// accent, in Manrope at the given pixel size (light for the home screen, semibold
// elsewhere) with the given letter spacing.

#include "ApplicationLibrary/foundation/KelvraTextRun.h"

#include <QColor>
#include <QFont>
#include <QWidget>

namespace kelvra {

class KelvraBrandWordmark : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal size READ wordmarkSize WRITE setWordmarkSize)
    Q_PROPERTY(QColor kelColor READ kelColor WRITE setKelColor)
    Q_PROPERTY(qreal tracking READ tracking WRITE setTracking)

public:
    enum class Style { Standard, Home };

    KelvraBrandWordmark(qreal size, const QColor& kelColor, qreal tracking, Style style, QWidget* parent = nullptr);

    qreal wordmarkSize() const { return m_size; }
    void setWordmarkSize(qreal size);
    QColor kelColor() const { return m_kelColor; }
    void setKelColor(const QColor& color);
    qreal tracking() const { return m_tracking; }
    void setTracking(qreal tracking);
    Style style() const { return m_style; }
    void setStyle(Style style);

    // The font both halves are drawn in.
    QFont wordmarkFont() const;
    // The face the wordmark of `size` and `style` is set in.
    static QFont font(qreal size, Style style);

    // `sentence` with every "Kelvra" drawn as the wordmark: "Kel" in `color` (the sentence's
    // colour, not kelColor) and "vra" in the accent; everything else in `color`.
    static KelvraTextRuns highlightedText(const QString& sentence, const QColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void changed();

    qreal m_size;
    QColor m_kelColor;
    qreal m_tracking;
    Style m_style;
};

} // namespace kelvra
