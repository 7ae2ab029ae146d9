/*
 * Builds the small widgets and colours that Tailscale rows are made of, keeping no state between
 * calls. The colour functions map a status to a theme colour, and the tint functions then adjust
 * such a colour to the palette it is read on. deviceLabel() combines the other pieces into one
 * row: the online dot, the name, the first address and a strip of badges. The widgets come back
 * without a parent, so the caller owns them until a layout or parent takes them.
 */
#include "ApplicationLibrary/tailscale/TailscaleRowParts.h"

#include "ApplicationLibrary/foundation/ColorContrast.h"
#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/localization/KelvraLanguage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kelvra::TailscaleRowParts {
namespace {

class Dot : public QWidget {
public:
    // The fixed square size is what makes the ellipse drawn into rect() a circle.
    explicit Dot(QColor color) : m_color(std::move(color)) { setFixedSize(8, 8); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(rect());
    }

private:
    QColor m_color;
};

} // namespace

QLocale wordsLocale() { return QLocale(KelvraLanguage::system().rawValue()); }

QLabel* plainLabel(const QString& text)
{
    auto* label = new QLabel(text);
    // With QLabel's automatic format, a name that looks like markup would be rendered as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QColor backendStateColor(const ZovavuTailscaleBackendState& backendState)
{
    using enum ZovavuTailscaleBackendState::Kind;
    switch (backendState.kind()) {
    case running:
        return KelvraColors::success();
    case needsLogin:
    case needsMachineAuth:
        return KelvraColors::caution();
    case starting:
        return KelvraColors::warning();
    case noState:
    case inUseOtherUser:
    case stopped:
    case unknown:
        // These kinds share the gray below; with no default label, a compiler that checks switches
        // can point out a kind added later.
        break;
    }
    return KelvraColors::textTertiary();
}

QColor onlineColor(bool online) { return online ? KelvraColors::success() : KelvraColors::textTertiary(); }

QWidget* dot(const QColor& color)
{
    auto* widget = new Dot(color);
    widget->setObjectName(QStringLiteral("kelvra.tailscale.dot"));
    // The painted colour is private to Dot; the property lets other code read it from the plain
    // QWidget.
    widget->setProperty("dotColor", color);
    return widget;
}

QColor readableTint(const QColor& tint, const QWidget* on) { return ColorContrast::readableText(tint, on->palette()); }

void tintText(QLabel* label, const QColor& tint)
{
    QPalette palette = label->palette();
    // WindowText is the role a QLabel draws its text with. The contrast is measured against the
    // palette the label has at the time of this call.
    palette.setColor(QPalette::WindowText, readableTint(tint, label));
    label->setPalette(palette);
}

QLabel* badge(const PeerBadge& badge)
{
    QLabel* label = plainLabel(badge.text);
    label->setObjectName(QStringLiteral("kelvra.tailscale.badge.%1").arg(badge.id));
    QFont font = label->font();
    font.setPixelSize(FormTextStyle::captionSize - 1);
    label->setFont(font);
    const QColor& text = KelvraColors::textPrimary();
    const QColor fill = ColorContrast::adjustedForContrast(TailscalePeerBadges::color(badge.tint), text, ColorContrast::textRatio);
    // name() writes a colour as #rrggbb, without its alpha, in a form the style sheet can read.
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 7px; padding: 1px 6px; }").arg(text.name(), fill.name()));
    return label;
}

QWidget* deviceLabel(const TailscalePeerData& peer, const QList<PeerBadge>& badges)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dot(onlineColor(peer.online)), 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    QLabel* name = plainLabel(TailscaleStatusRecords::displayName(peer));
    name->setObjectName(QStringLiteral("kelvra.tailscale.deviceName"));
    column->addWidget(name);
    // A peer without addresses gets no address label, so the column leaves no gap for it; the
    // badge strip below is skipped in the same way.
    if (!peer.tailscaleIPs.isEmpty()) {
        QLabel* address = plainLabel(peer.tailscaleIPs.first());
        address->setObjectName(QStringLiteral("kelvra.tailscale.deviceAddress"));
        QFont font = address->font();
        font.setPixelSize(FormTextStyle::captionSize);
        address->setFont(font);
        FormTextStyle::makeSecondary(address);
        column->addWidget(address);
    }
    if (!badges.isEmpty()) {
        auto* strip = new QHBoxLayout;
        strip->setSpacing(4);
        for (const PeerBadge& each : badges) {
            strip->addWidget(badge(each));
        }
        // The stretch takes the spare width, so the badges stay together at the leading edge.
        strip->addStretch(1);
        column->addLayout(strip);
    }
    // Adding the filled column also makes row the parent of the labels in it, so deleting row
    // deletes them. The stretch of 1 gives the column the width the dot leaves.
    layout->addLayout(column, 1);
    return row;
}

} // namespace kelvra::TailscaleRowParts
