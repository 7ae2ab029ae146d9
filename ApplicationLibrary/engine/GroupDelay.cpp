/*
 * Pure functions of their arguments: one maps a delay to a colour band, the others divide a width
 * into columns or rows in whole numbers.
 */
#include "ApplicationLibrary/engine/GroupDelay.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"

#include <algorithm>

namespace kelvra::GroupDelay {

QColor color(quint16 delay)
{
    if (delay == 0) {
        return KelvraColors::signalInactive();
    }
    if (delay < 800) {
        return KelvraColors::success();
    }
    if (delay < 1500) {
        return KelvraColors::warning();
    }
    return KelvraColors::caution();
}

// The width is truncated before dividing: 359.9 gives one column, 360 gives two.
int columnCount(double width) { return std::max(1, int(width) / 180); }

// At width 100 a row holds 5, so 12 members give 5, 5, 2.
QList<int> rowSizes(int count, double width)
{
    const int perRow = int(width) / 20;
    QList<int> rows;
    if (count <= 0) {
        return rows;
    }
    // Without this case a step of zero would keep the loop below from ending.
    if (perRow <= 0) {
        return { count };
    }
    for (int left = count; left > 0; left -= perRow) {
        rows.append(std::min(perRow, left));
    }
    return rows;
}

} // namespace kelvra::GroupDelay
