#pragma once
// How the groups page draws a URL-test delay: its colour (gray without a delay, green up
// to 799 ms, yellow up to 1499 ms, orange above) and the layout arithmetic of a section.

#include <QColor>
#include <QList>

namespace kelvra::GroupDelay {

QColor color(quint16 delay);
// Grid columns of an expanded group at `width`: one per 180 pixels, at least one.
int columnCount(double width);
// The squares per row of a collapsed group's delay bar at `width` (one per 20 pixels), as
// the sizes of the rows for `count` members; all in one row below 20 pixels.
QList<int> rowSizes(int count, double width);

} // namespace kelvra::GroupDelay
