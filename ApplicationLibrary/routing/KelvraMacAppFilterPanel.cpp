/*
 * Lays out a padded column over a rounded, partly transparent ground. The ground is painted by a
 * static function that takes any painter, rectangle and radius, so other widgets can draw the same
 * surface.
 */
#include "ApplicationLibrary/routing/KelvraMacAppFilterPanel.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kelvra {

KelvraMacAppFilterPanel::KelvraMacAppFilterPanel(int spacing, QWidget* parent)
    : QWidget(parent)
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(padding, padding, padding, padding);
    m_column->setSpacing(spacing);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void KelvraMacAppFilterPanel::paintGround(QPainter& painter, const QRectF& rect, qreal radius)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    QColor fill = KelvraColors::surface();
    // The opacity is set on a local copy, so the surface colour stays as it is for its other
    // users.
    fill.setAlphaF(fillOpacity);
    painter.fillPath(path, fill);
}

void KelvraMacAppFilterPanel::setOptionalText(KelvraTextLabel* label, const std::optional<QString>& text)
{
    // An absent text also empties the label, leaving no old words behind. A text that is present
    // but empty keeps the label visible.
    label->setText(text.value_or(QString()));
    label->setVisible(text.has_value());
}

void KelvraMacAppFilterPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintGround(painter, rect(), cornerRadius);
}

} // namespace kelvra
