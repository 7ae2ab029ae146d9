/*
 * Gives a panel its padded column and its rounded translucent ground, and offers static helpers
 * that other widgets of the editor use for labels, columns and visibility without being panels
 * themselves.
 */
#include "ApplicationLibrary/routing/KelvraAppFilterPanel.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kelvra {

KelvraAppFilterPanel::KelvraAppFilterPanel(int spacing, QWidget* parent)
    : QWidget(parent)
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(padding, padding, padding, padding);
    m_column->setSpacing(spacing);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void KelvraAppFilterPanel::paintGround(QPainter& painter, const QRectF& rect, qreal radius)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    QColor fill = KelvraColors::surface();
    // Replaces the surface colour's own alpha, it does not multiply it.
    fill.setAlphaF(fillOpacity);
    painter.fillPath(path, fill);
}

void KelvraAppFilterPanel::setOptionalText(KelvraTextLabel* label, const std::optional<QString>& text)
{
    // The text is cleared as well as hidden, so the label keeps no stale string.
    label->setText(text.value_or(QString()));
    label->setVisible(text.has_value());
}

KelvraTextLabel* KelvraAppFilterPanel::label(const KelvraTextStyle& style, const QColor& color, const QString& objectName)
{
    auto* text = new KelvraTextLabel(QString(), style, color);
    text->setWrapping(true);
    text->setObjectName(objectName);
    return text;
}

QVBoxLayout* KelvraAppFilterPanel::plainColumn(QWidget* owner, int spacing)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

void KelvraAppFilterPanel::setShown(QWidget* widget, bool shown)
{
    // isHidden() is the widget's own flag, whereas isVisible() is also false while a parent is
    // hidden. Equal values mean a change is due: hidden and to be shown (true, true), or not
    // hidden and to be hidden (false, false).
    if (widget->isHidden() == shown) {
        widget->setVisible(shown);
    }
}

void KelvraAppFilterPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintGround(painter, rect(), cornerRadius);
}

} // namespace kelvra
