#pragma once
// A piece of product text: plain text (never markup) in a named text style and colour,
// one line or wrapped, with optional extra space between lines. Styles with monospaced
// digits keep their equal digit widths on a single line; wrapped text uses the font as is.

#include "ApplicationLibrary/foundation/KelvraTextRun.h"
#include "ApplicationLibrary/foundation/KelvraTextStyle.h"

#include <QWidget>

class QTextLayout;

namespace kelvra {

class KelvraTextLabel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(QColor color READ color WRITE setColor)

public:
    KelvraTextLabel(const QString& text, const KelvraTextStyle& textStyle, const QColor& color, QWidget* parent = nullptr);

    QString text() const;
    // One run in the label's colour.
    void setText(const QString& text);
    // Runs with colours of their own.
    void setRuns(const KelvraTextRuns& runs);
    const KelvraTextRuns& runs() const { return m_runs; }

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    const KelvraTextStyle& textStyle() const { return m_textStyle; }
    void setTextStyle(const KelvraTextStyle& textStyle);

    // Horizontal: leading, centre or trailing; vertical: top or centre (the default).
    void setAlignment(Qt::Alignment alignment);
    // Wrapped labels break at word boundaries and grow in height; one-line labels elide.
    void setWrapping(bool wrapping);
    void setLineSpacing(qreal extraPixels);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the text out for `width` and returns the height it takes.
    qreal layOut(QTextLayout& layout, qreal width) const;
    bool drawsDigitCells() const;
    void changed();

    KelvraTextRuns m_runs;
    KelvraTextStyle m_textStyle;
    QColor m_color;
    Qt::Alignment m_alignment = Qt::AlignLeading | Qt::AlignVCenter;
    bool m_wrapping = false;
    qreal m_lineSpacing = 0;
};

} // namespace kelvra
