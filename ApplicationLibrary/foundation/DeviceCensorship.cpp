/*
 * Tests whether the system font draws a flag emoji in colour, and ties decimal text to 32-bit
 * numbers for form fields. The flag test measures the glyph, draws it off-screen at the same
 * resolution and hands the picture to isGreyOnly(). The text binding passes typed text through
 * parseInt32(), so the source receives either a valid non-zero number or the default.
 */
#include "ApplicationLibrary/foundation/DeviceCensorship.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

#include <cmath>
#include <limits>

namespace kelvra::DeviceCensorship {

bool isGreyOnly(const QImage& picture)
{
    // The conversion fixes the layout at four bytes a pixel in the order red, green, blue, alpha,
    // which the indexing below relies on. A picture without pixels skips both loops and counts as
    // grey.
    const QImage pixels = picture.convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < pixels.height(); ++y) {
        const uchar* row = pixels.constScanLine(y);
        for (int x = 0; x < pixels.width(); ++x) {
            const uchar* pixel = row + 4 * x;
            if (pixel[0] != pixel[1] || pixel[1] != pixel[2]) {
                return false;
            }
        }
    }
    return true;
}

bool isFlagSuppressed()
{
    // The flag of Taiwan: the one some systems leave uncoloured.
    const QString flag = QStringLiteral("\U0001F1F9\U0001F1FC");
    QFont font = QGuiApplication::font();
    // Drawn at 72 dots per inch: points are pixels.
    font.setPointSizeF(8);
    // Measuring against this one-pixel image makes the metrics use its resolution instead of the
    // screen's. 2835 dots per metre times 0.0254 is about 72 per inch, so the 8 point font is 8
    // pixels high on both images.
    QImage probe(1, 1, QImage::Format_RGBA8888);
    probe.setDotsPerMeterX(2835);
    probe.setDotsPerMeterY(2835);
    const QFontMetricsF metrics(font, &probe);
    const qreal width = metrics.horizontalAdvance(flag);
    const qreal height = metrics.height();
    // No picture can be made: the flag counts as drawn, so the settings keep it.
    if (!std::isfinite(width) || !std::isfinite(height) || int(width) <= 0 || int(height) <= 0) {
        return false;
    }
    QImage picture(int(width), int(height), QImage::Format_RGBA8888);
    if (picture.isNull()) {
        return false;
    }
    picture.fill(Qt::transparent);
    picture.setDotsPerMeterX(2835);
    picture.setDotsPerMeterY(2835);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setFont(font);
    // A black pen adds no colour of its own, so a glyph drawn as a plain shape stays grey.
    painter.setPen(Qt::black);
    painter.drawText(QRectF(0, 0, width, height), Qt::AlignLeft | Qt::AlignTop, flag);
    painter.end();
    return isGreyOnly(picture);
}

std::optional<qint32> parseInt32(const QString& text)
{
    int index = 0;
    bool negative = false;
    if (index < text.size() && (text.at(index) == QLatin1Char('+') || text.at(index) == QLatin1Char('-'))) {
        negative = text.at(index) == QLatin1Char('-');
        ++index;
    }
    // Empty text and a lone sign have no digits.
    if (index == text.size()) {
        return std::nullopt;
    }
    qint64 value = 0;
    for (; index < text.size(); ++index) {
        const QChar c = text.at(index);
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
        value = value * 10 + (c.unicode() - '0');
        // The limit is one above the maximum, 2147483648, because that is the magnitude of the
        // smallest negative number. Stopping here also keeps the 64-bit value from overflowing on
        // long input.
        if (value > qint64(std::numeric_limits<qint32>::max()) + 1) {
            return std::nullopt;
        }
    }
    value = negative ? -value : value;
    // "-2147483648" passes, while "2147483648" without the minus gets this far and is turned down
    // here.
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max()) {
        return std::nullopt;
    }
    return qint32(value);
}

ValueBinding<QString> int32TextBinding(ValueBinding<qint32> source, qint32 defaultValue)
{
    return { [source, defaultValue] {
                const qint32 value = source.get();
                return QString::number(value == 0 ? defaultValue : value);
            },
        [source, defaultValue](const QString& text) {
            // With a default of 9000, the texts "", "abc" and "0" all store 9000, and "-5" stores
            // -5.
            const std::optional<qint32> value = parseInt32(text);
            source.set(value && *value != 0 ? *value : defaultValue);
        } };
}

} // namespace kelvra::DeviceCensorship
