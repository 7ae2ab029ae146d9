#include "ApplicationLibrary/foundation/background/KelvraGraphiteTexture.h"

#include <QPaintDevice>
#include <QPainter>
#include <QThreadPool>
#include <QtConcurrent>
#include <QtMath>

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

namespace kelvra {

namespace {

constexpr int textureWidth = KelvraGraphiteTexture::size.width();
constexpr int textureHeight = KelvraGraphiteTexture::size.height();

// The grey level under the grain, and the soft light from the upper left over it: at its
// peak `lightPeak` levels brighter, centred at (lightX, lightY) of the texture, falling off
// as exp(-lightFalloff·d²) with d in texture widths and heights.
constexpr qreal baseLevel = 27.0;
constexpr qreal lightPeak = 13.0;
constexpr qreal lightFalloff = 3.2;
constexpr qreal lightX = 0.28;
constexpr qreal lightY = 0.18;

// A level as the texture's colour: a little blue.
QRgb graphiteColor(int level)
{
    return qRgb(qBound(0, level - 1, 255), qBound(0, level + 2, 255), qBound(0, level + 4, 255));
}

// A fixed integer hash, so the texture's grain is the same on every run.
uint32_t hash(uint32_t x, uint32_t y)
{
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}

// -1 to 1.
qreal grain(uint32_t x, uint32_t y)
{
    return (hash(x, y) & 0xffff) / 32767.5 - 1.0;
}

// Smooth noise of one cell size, bilinear between hashed lattice values, sampled on a grid
// of pixels. Bilinear interpolation is separable: a row first blends its two lattice rows
// once per lattice column, then each pixel only blends two neighbours of that blend, so a
// pixel costs no hash of its own.
class CloudLayer {
public:
    CloudLayer(qreal cell, uint32_t seed, const std::vector<qreal>& columns)
        : m_cell(cell), m_seed(seed)
    {
        m_column.reserve(columns.size());
        m_weight.reserve(columns.size());
        for (const qreal u : columns) {
            const qreal f = u / cell;
            const auto i = uint32_t(f);
            const qreal t = f - i;
            m_column.push_back(i);
            m_weight.push_back(t * t * (3 - 2 * t));
        }
        m_blend.resize(columns.empty() ? 0 : m_column.back() + 2);
    }

    void startRow(qreal v)
    {
        const qreal f = v / m_cell;
        const auto iy = uint32_t(f);
        const qreal t = f - iy;
        const qreal sy = t * t * (3 - 2 * t);
        for (uint32_t ix = 0; ix < m_blend.size(); ++ix) {
            const qreal top = grain(ix + m_seed, iy);
            m_blend[ix] = top + (grain(ix + m_seed, iy + 1) - top) * sy;
        }
    }

    qreal at(size_t x) const
    {
        const uint32_t i = m_column[x];
        return m_blend[i] + (m_blend[i + 1] - m_blend[i]) * m_weight[x];
    }

private:
    qreal m_cell;
    uint32_t m_seed;
    std::vector<uint32_t> m_column;
    std::vector<qreal> m_weight;
    std::vector<qreal> m_blend;
};

// One-dimensional noise along a row's own axis, for the brushed streaks.
qreal streakAt(qreal v, qreal cell, uint32_t seed)
{
    const qreal f = v / cell;
    const auto i = uint32_t(f);
    const qreal t = f - i;
    const qreal s = t * t * (3 - 2 * t);
    const qreal a = grain(seed, i);
    return a + (grain(seed, i + 1) - a) * s;
}

// Where pixel `index` of `count` samples a source span of `length` from `origin` (the
// pixel's centre mapped back), never before the texture's first pixel.
qreal sourceCoordinate(int index, int count, qreal origin, qreal length)
{
    return std::max<qreal>(0, origin + (index + 0.5) * length / count - 0.5);
}

// Where each pixel of a picture of `pixels` made from `source` samples the texture, and the
// light there. The light from the upper left is separable, exp(a + b) = exp(a)·exp(b): a
// factor per column and one per row.
class TextureFrame {
public:
    TextureFrame(const QSize& pixels, const QRectF& source)
        : m_rows(pixels.height()), m_source(source), m_columns(pixels.width()), m_light(pixels.width())
    {
        for (int x = 0; x < pixels.width(); ++x) {
            m_columns[x] = sourceCoordinate(x, pixels.width(), source.left(), source.width());
            const qreal dx = (m_columns[x] - textureWidth * lightX) / textureWidth;
            m_light[x] = lightPeak * qExp(-dx * dx * lightFalloff);
        }
    }

    const std::vector<qreal>& columns() const { return m_columns; }
    qreal columnLight(int x) const { return m_light[x]; }
    // Row `y`'s coordinate in the texture and its light factor.
    std::pair<qreal, qreal> row(int y) const
    {
        const qreal v = sourceCoordinate(y, m_rows, m_source.top(), m_source.height());
        const qreal dy = (v - textureHeight * lightY) / textureHeight;
        return { v, qExp(-dy * dy * lightFalloff) };
    }

private:
    int m_rows;
    QRectF m_source;
    std::vector<qreal> m_columns;
    std::vector<qreal> m_light;
};

// The texture is a function of texture coordinates, so any part of it at any size is made
// directly, without building the whole texture and scaling it. Rows are independent of each
// other: a picture is made in bands of rows on the thread pool and the calling thread (the
// window's first picture is on the way to the first paint). Three bytes a pixel: it is
// opaque, and a window's picture is kept for as long as the window shows.
QImage makeGraphite(const QSize& pixels, const QRectF& source)
{
    QImage image(pixels, QImage::Format_RGB888);
    if (image.isNull()) {
        return image;
    }
    const TextureFrame frame(pixels, source);
    const std::vector<qreal>& columns = frame.columns();
    uchar* const bits = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    const int rows = pixels.height();
    const auto makeRows = [&](int first, int end) {
        CloudLayer broad(210, 5, columns);
        CloudLayer fine(70, 11, columns);
        for (int y = first; y < end; ++y) {
            const auto [v, rowLight] = frame.row(y);
            // Brushed look: each row carries a faint streak of its own.
            const qreal streak = streakAt(v, 3, 17) * 1.6 + streakAt(v, 23, 29) * 1.2;
            broad.startRow(v);
            fine.startRow(v);
            uchar* line = bits + y * bytesPerLine;
            const auto gy = uint32_t(v);
            for (int x = 0; x < pixels.width(); ++x) {
                const qreal level = baseLevel + frame.columnLight(x) * rowLight + broad.at(x) * 3.5 + fine.at(x) * 1.5 + streak
                    + grain(uint32_t(columns[x]), gy) * 2.2;
                const QRgb color = graphiteColor(qRound(level));
                line[3 * x] = uchar(qRed(color));
                line[3 * x + 1] = uchar(qGreen(color));
                line[3 * x + 2] = uchar(qBlue(color));
            }
        }
    };
    constexpr int rowsPerBand = 64;
    const int bandCount = std::clamp((rows + rowsPerBand - 1) / rowsPerBand, 1, std::max(1, QThreadPool::globalInstance()->maxThreadCount()));
    if (bandCount == 1) {
        makeRows(0, rows);
        return image;
    }
    std::vector<int> bands(bandCount);
    std::iota(bands.begin(), bands.end(), 0);
    QtConcurrent::blockingMap(bands, [&](int band) { makeRows(int(qint64(rows) * band / bandCount), int(qint64(rows) * (band + 1) / bandCount)); });
    return image;
}

} // namespace

const QImage& KelvraGraphiteTexture::whole()
{
    static const QImage image = makeGraphite(size, QRectF(QPointF(), size));
    return image;
}

QImage KelvraGraphiteTexture::cover(const QSize& pixels, const QRectF& source)
{
    if (pixels.isEmpty() || source.isEmpty()) {
        return {};
    }
    return makeGraphite(pixels, source);
}

void KelvraGraphiteTexture::paintLight(QPainter& painter, const QSize& pixels, const QRectF& source)
{
    if (pixels.isEmpty() || source.isEmpty()) {
        return;
    }
    // Without the grain and clouds (their mean is zero) what is left is the light. It is
    // made in strips small enough for the allocator to keep reusing one block: a window-sized
    // temporary would be handed back to the system and make the allocator keep the next
    // large pictures (the screens' own) on its heap for good.
    const TextureFrame frame(pixels, source);
    // On the main thread while the picture is made elsewhere, so in single precision with a
    // table of the levels' colours (a level stays within 0–255): a fraction of the texture's
    // own cost.
    std::array<QRgb, 256> colors {};
    for (int level = 0; level < int(colors.size()); ++level) {
        colors[level] = graphiteColor(level);
    }
    std::vector<float> columnLight(pixels.width());
    for (int x = 0; x < pixels.width(); ++x) {
        columnLight[x] = float(frame.columnLight(x));
    }
    constexpr qint64 stripBytes = 64 * 1024;
    const int stripRows = int(std::clamp<qint64>(stripBytes / (qint64(pixels.width()) * 4), 1, pixels.height()));
    QImage strip(pixels.width(), stripRows, QImage::Format_RGB32);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    strip.setDevicePixelRatio(ratio);
    for (int first = 0; first < pixels.height(); first += stripRows) {
        const int count = std::min(stripRows, pixels.height() - first);
        for (int y = 0; y < count; ++y) {
            const auto rowLight = float(frame.row(first + y).second);
            auto* line = reinterpret_cast<QRgb*>(strip.scanLine(y));
            // Rounded half up: every level here is positive.
            constexpr float roundedBase = float(baseLevel) + 0.5f;
            for (int x = 0; x < pixels.width(); ++x) {
                line[x] = colors[std::min(255, int(roundedBase + columnLight[x] * rowLight))];
            }
        }
        painter.drawImage(QPointF(0, first / ratio), strip, QRectF(0, 0, pixels.width(), count));
    }
}

} // namespace kelvra
