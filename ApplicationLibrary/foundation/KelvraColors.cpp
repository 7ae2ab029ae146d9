/*
 * Defines the named colours and three helpers that derive new ones. A token call returns a
 * reference to a constant local to its function, so each token is built the first time it is asked
 * for and the same object is handed out afterwards. The helpers return colours by value, so the
 * shared constants stay as they are whatever a caller does with the result.
 */
#include "ApplicationLibrary/foundation/KelvraColors.h"

namespace kelvra {

// Each token is its own constant, even where two share a value.
#define KELVRA_COLOR_TOKEN(name, rgb) \
    const QColor& KelvraColors::name() \
    { \
        static const QColor color = QColor::fromRgb(rgb); \
        return color; \
    }

// Values are written 0xRRGGBB. QColor::fromRgb ignores the top byte and makes the colour opaque,
// whereas fromRgba would read that zero byte as full transparency.
KELVRA_COLOR_TOKEN(background, 0x171C1F)
KELVRA_COLOR_TOKEN(surface, 0x272D31)
KELVRA_COLOR_TOKEN(surfaceRaised, 0x32393D)
KELVRA_COLOR_TOKEN(backgroundAlt, 0x171C1F)
KELVRA_COLOR_TOKEN(surfaceAlt, 0x262C30)
KELVRA_COLOR_TOKEN(accentAlt, 0x22D6C2)
KELVRA_COLOR_TOKEN(accent, 0x22D6C2)
KELVRA_COLOR_TOKEN(accentDark, 0x159D90)
KELVRA_COLOR_TOKEN(textPrimary, 0xF1F5F9)
KELVRA_COLOR_TOKEN(textSecondary, 0xB7C0C4)
// Muted text (hints, info-card labels) still reads at 4.5:1 on the cards it sits on.
KELVRA_COLOR_TOKEN(textTertiary, 0x8A9499)
KELVRA_COLOR_TOKEN(textMuted, 0x606A6F)
KELVRA_COLOR_TOKEN(highlight, 0x22D6C2)
KELVRA_COLOR_TOKEN(error, 0xFF5D68)
KELVRA_COLOR_TOKEN(idle, 0x50585C)
KELVRA_COLOR_TOKEN(connectDeep, 0x159D90)
KELVRA_COLOR_TOKEN(connectMid, 0x22D6C2)
KELVRA_COLOR_TOKEN(connectLight, 0x22D6C2)
KELVRA_COLOR_TOKEN(connect, 0x22D6C2)
KELVRA_COLOR_TOKEN(disconnectDeep, 0x7F1D1D)
KELVRA_COLOR_TOKEN(disconnectMid, 0xDC2626)
KELVRA_COLOR_TOKEN(disconnect, 0xEF4444)
KELVRA_COLOR_TOKEN(idleDeep, 0x334155)
KELVRA_COLOR_TOKEN(idleMid, 0x475569)
KELVRA_COLOR_TOKEN(success, 0x4ADE80)
KELVRA_COLOR_TOKEN(warning, 0xFBBF24)
KELVRA_COLOR_TOKEN(caution, 0xFB923C)
KELVRA_COLOR_TOKEN(danger, 0xF87171)
KELVRA_COLOR_TOKEN(info, 0x3B82F6)
KELVRA_COLOR_TOKEN(signalInactive, 0x475569)
KELVRA_COLOR_TOKEN(accentAlt2, 0x22D6C2)
KELVRA_COLOR_TOKEN(accentAlt3, 0x22D6C2)
KELVRA_COLOR_TOKEN(panel, 0x252B2F)
KELVRA_COLOR_TOKEN(textPrimaryAlt, 0xF1F5F9)
KELVRA_COLOR_TOKEN(surfaceDim, 0x30373B)

#undef KELVRA_COLOR_TOKEN

QColor KelvraColors::rgba(qreal red, qreal green, qreal blue, qreal alpha)
{
    // Qt 6 takes these components as float, hence the narrowing from qreal.
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

QColor KelvraColors::scaledAlpha(QColor color, qreal factor)
{
    // Multiplies what is there, so repeated calls add up: an opaque token scaled by 0.5 has alpha
    // 0.5, and scaled by 0.5 again 0.25.
    color.setAlphaF(float(color.alphaF() * factor));
    return color;
}

QColor KelvraColors::withAlpha(QColor color, qreal alpha)
{
    // Replaces the alpha whatever it was, so repeating the call changes nothing.
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace kelvra
