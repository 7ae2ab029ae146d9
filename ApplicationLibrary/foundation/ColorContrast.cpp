#include "ApplicationLibrary/foundation/ColorContrast.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace kelvra::ColorContrast {

namespace {

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// In eight bits a channel, as the colour is drawn and written (a style sheet, a name): a
// mix between two of those steps could reach a ratio that its drawn colour misses.
QColor mix(const QColor& from, const QColor& to, double amount)
{
    const auto channel = [amount](double a, double b) { return qRound((a + (b - a) * amount) * 255); };
    return QColor(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()), channel(from.blueF(), to.blueF()));
}

// The smallest step toward `target` that reaches the ratio, when that direction can.
std::optional<double> stepToward(const QColor& color, const QColor& target, const QColor& background, double minimumRatio)
{
    if (ratio(target, background) < minimumRatio) {
        return std::nullopt;
    }
    double low = 0.0;
    double high = 1.0;
    for (int i = 0; i < 24; ++i) {
        const double middle = (low + high) / 2.0;
        (ratio(mix(color, target, middle), background) >= minimumRatio ? high : low) = middle;
    }
    return high;
}

} // namespace

double relativeLuminance(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double ratio(const QColor& a, const QColor& b)
{
    const double first = relativeLuminance(a);
    const double second = relativeLuminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor adjustedForContrast(const QColor& color, const QColor& background, double minimumRatio)
{
    const QColor opaque = color.toRgb();
    if (ratio(opaque, background) >= minimumRatio) {
        return opaque;
    }
    const std::optional<double> lighter = stepToward(opaque, Qt::white, background, minimumRatio);
    const std::optional<double> darker = stepToward(opaque, Qt::black, background, minimumRatio);
    if (lighter && (!darker || *lighter <= *darker)) {
        return mix(opaque, Qt::white, *lighter);
    }
    if (darker) {
        return mix(opaque, Qt::black, *darker);
    }
    // No colour reaches it (a ratio above what black or white give): the stronger of the two.
    return ratio(Qt::white, background) >= ratio(Qt::black, background) ? QColor(Qt::white) : QColor(Qt::black);
}

QColor readableText(const QColor& color, const QPalette& palette)
{
    const QColor onWindow = adjustedForContrast(color, palette.color(QPalette::Window), textRatio);
    return adjustedForContrast(onWindow, palette.color(QPalette::Base), textRatio);
}

} // namespace kelvra::ColorContrast
