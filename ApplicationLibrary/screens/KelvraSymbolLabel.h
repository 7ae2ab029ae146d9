#pragma once
// A design symbol from the icon table, tinted, at a fixed size and centred in its frame.
// Symbols that point along the reading direction (chevrons) are mirrored in right-to-left
// languages, so "forward" always points to the trailing edge.

#include <QColor>
#include <QLabel>

namespace kelvra {

class KelvraSymbolLabel : public QLabel {
    Q_OBJECT

public:
    KelvraSymbolLabel(const QString& symbol, const QColor& color, int side, bool mirrorsInRightToLeft,
                      QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    QString m_symbol;
    QColor m_color;
    int m_side;
    bool m_mirrors;
};

} // namespace kelvra
