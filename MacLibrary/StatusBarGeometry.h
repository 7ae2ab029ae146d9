#pragma once
// The sizes of the tray item's button image, as pure functions of the tray's icon height T
// and the menu icon's size (none when the icon is missing). In text mode the image reads,
// across: an 8-point margin, the scaled icon, a 6-point gap (only with an icon), a 42-point
// text box and an 8-point margin.

#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <optional>

namespace kelvra::StatusBarGeometry {

inline constexpr qreal margin = 8;
inline constexpr qreal iconGap = 6;
inline constexpr qreal textBoxWidth = 42;
inline constexpr qreal oneLineFontSize = 10.5;
inline constexpr qreal twoLinesFontSize = 8.75;
inline constexpr qreal oneLineHeight = 11;
inline constexpr qreal twoLinesLineHeight = 9;

// The icon scaled to fit T − 4 (never enlarged); empty when it cannot be drawn.
QSizeF scaledIconSize(qreal thickness, const std::optional<QSizeF>& icon);
QSize iconModeSize(qreal thickness, const std::optional<QSizeF>& icon);
QSize textModeSize(qreal thickness, const std::optional<QSizeF>& icon);
// Where the speed text goes in an image of `size`; `textHeight` is the height the two
// lines need (unused for one line, which takes the whole height).
QRectF textBox(QSize size, const std::optional<QSizeF>& icon, bool oneLine, qreal textHeight);
// Where the icon goes: centred alone, at the leading margin beside the text.
QRectF iconRect(QSize size, const std::optional<QSizeF>& icon, bool withText);

} // namespace kelvra::StatusBarGeometry
