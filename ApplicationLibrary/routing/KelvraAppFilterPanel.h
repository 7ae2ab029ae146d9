#pragma once
// A panel of the per-application rules editor: its content in a column with 14 pixels of
// padding on a rounded rectangle (radius 14) of the surface colour at 80 % opacity, as
// wide as its place.

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace kelvra {

class KelvraTextLabel;
class KelvraTextStyle;

class KelvraAppFilterPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int padding = 14;
    static constexpr qreal cornerRadius = 14;
    static constexpr qreal fillOpacity = 0.8;

    // `spacing` between the items of the column.
    explicit KelvraAppFilterPanel(int spacing, QWidget* parent = nullptr);

    QVBoxLayout* column() const { return m_column; }

    // Fills `rect` the way a panel is filled (also the search field's ground, with its own
    // radius).
    static void paintGround(QPainter& painter, const QRectF& rect, qreal radius);
    // Shows `text` in `label`, or hides the label when there is none.
    static void setOptionalText(KelvraTextLabel* label, const std::optional<QString>& text);
    // An empty wrapping text of the editor, named `objectName`.
    static KelvraTextLabel* label(const KelvraTextStyle& style, const QColor& color, const QString& objectName);
    // A column without margins filling `owner`.
    static QVBoxLayout* plainColumn(QWidget* owner, int spacing);
    // Shows or hides `widget`, touching it only when that changes something.
    static void setShown(QWidget* widget, bool shown);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_column;
};

} // namespace kelvra
