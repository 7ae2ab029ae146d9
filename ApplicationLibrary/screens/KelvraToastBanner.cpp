/*
 * Draws the message over the glass surface and leaves its wrapping and measuring to a label in a
 * padded layout. Setting a new message changes the label alone, so the owner has to ask for the
 * new height and set the geometry again afterwards.
 */
#include "ApplicationLibrary/screens/KelvraToastBanner.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraSharedGlassSurface.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kelvra {

KelvraToastBanner::KelvraToastBanner(const QString& message, QWidget* parent)
    : QWidget(parent)
    , m_label(new KelvraTextLabel(message, KelvraTypography::bodyStrong(), KelvraColors::textPrimary()))
{
    setObjectName(QStringLiteral("kelvra.toast"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->setObjectName(QStringLiteral("kelvra.toast.message"));
    m_label->setWrapping(true);
    m_label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    // The label was created without a parent; adding it to this layout gives it to the banner,
    // which then deletes it.
    layout->addWidget(m_label);
}

QString KelvraToastBanner::message() const
{
    return m_label->text();
}

void KelvraToastBanner::setMessage(const QString& message)
{
    m_label->setText(message);
}

void KelvraToastBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    QPainterPath outline;
    outline.addRoundedRect(bounds, cornerRadius, cornerRadius);
    // The surface's own corners are wider than the banner's; the clip gives the visible ones.
    // The glass is translucent and the banner lies over text, so the panel colour goes under it.
    painter.save();
    painter.setClipPath(outline);
    painter.fillRect(bounds, KelvraColors::panel());
    KelvraSharedGlassSurface::paint(painter, bounds, surfaceRadius, Qt::transparent);
    // Ends the clip, which would otherwise trim the border drawn next.
    painter.restore();
    painter.setPen(QPen(KelvraColors::textMuted(), 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset keeps the one-pixel border inside the widget: at a width of 327 the
    // line runs from 0.5 to 326.5.
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}

} // namespace kelvra
