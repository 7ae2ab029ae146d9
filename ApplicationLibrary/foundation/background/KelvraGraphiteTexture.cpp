#include "ApplicationLibrary/foundation/background/KelvraGraphiteTexture.h"

#include <QPainter>
#include <QRadialGradient>
#include <QThreadPool>
#include <QtConcurrent>
#include <QtMath>

#include <algorithm>
#include <cstdint>
#include <numeric>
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

// The texture is a function of texture coordinates, so any part of it at any size is made
// directly, without building the whole texture and scaling it. Rows are independent of each
// other: a picture is made in bands of rows on the thread pool and the calling thread (the
// window's first picture is on the way to the first paint).
QImage makeGraphite(const QSize& pixels, const QRectF& source)
{
    QImage image(pixels, QImage::Format_RGB32);
    if (image.isNull()) {
        return image;
    }
    std::vector<qreal> columns(pixels.width());
    std::vector<qreal> light(pixels.width());
    for (int x = 0; x < pixels.width(); ++x) {
        columns[x] = sourceCoordinate(x, pixels.width(), source.left(), source.width());
        const qreal dx = (columns[x] - textureWidth * lightX) / textureWidth;
        // A soft light from the upper left; exp(a + b) = exp(a)·exp(b) splits it by axis.
        light[x] = lightPeak * qExp(-dx * dx * lightFalloff);
    }
    uchar* const bits = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    const int rows = pixels.height();
    const auto makeRows = [&](int first, int end) {
        CloudLayer broad(210, 5, columns);
        CloudLayer fine(70, 11, columns);
        for (int y = first; y < end; ++y) {
            const qreal v = sourceCoordinate(y, rows, source.top(), source.height());
            const qreal dy = (v - textureHeight * lightY) / textureHeight;
            const qreal rowLight = qExp(-dy * dy * lightFalloff);
            // Brushed look: each row carries a faint streak of its own.
            const qreal streak = streakAt(v, 3, 17) * 1.6 + streakAt(v, 23, 29) * 1.2;
            broad.startRow(v);
            fine.startRow(v);
            auto* line = reinterpret_cast<QRgb*>(bits + y * bytesPerLine);
            const auto gy = uint32_t(v);
            for (int x = 0; x < pixels.width(); ++x) {
                const qreal level = baseLevel + light[x] * rowLight + broad.at(x) * 3.5 + fine.at(x) * 1.5 + streak
                    + grain(uint32_t(columns[x]), gy) * 2.2;
                line[x] = graphiteColor(qRound(level));
            }
        }
    };
    constexpr int rowsPerBand = 64;
    // Waking the pool costs more than a small picture takes on this thread.
    constexpr qint64 smallPicture = 65536;
    const int bandCount = std::clamp((rows + rowsPerBand - 1) / rowsPerBand, 1, std::max(1, QThreadPool::globalInstance()->maxThreadCount()));
    if (bandCount == 1 || qint64(pixels.width()) * rows <= smallPicture) {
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

void KelvraGraphiteTexture::paintLight(QPainter& painter, const QSize& pixels, const QRectF& source)
{
    if (pixels.isEmpty() || source.isEmpty()) {
        return;
    }
    const QRectF area(QPointF(), pixels);
    // The light's falloff is separable and round in texture units: a radial gradient in a
    // frame scaled to one texture width and height, with stops every tenth of a unit to
    // where the light has faded into the base level, which pads the rest.
    const qreal xScale = pixels.width() / source.width();
    const qreal yScale = pixels.height() / source.height();
    QRadialGradient light(QPointF(), 1.0);
    constexpr int stops = 10;
    for (int i = 0; i <= stops; ++i) {
        const qreal d = qreal(i) / stops;
        light.setColorAt(d, QColor(graphiteColor(qRound(baseLevel + lightPeak * qExp(-d * d * lightFalloff)))));
    }
    painter.save();
    painter.translate((textureWidth * lightX - source.left()) * xScale, (textureHeight * lightY - source.top()) * yScale);
    painter.scale(textureWidth * xScale, textureHeight * yScale);
    painter.fillRect(painter.transform().inverted().mapRect(area), light);
    painter.restore();
}

QImage KelvraGraphiteTexture::cover(const QSize& pixels, const QRectF& source)
{
    if (pixels.isEmpty() || source.isEmpty()) {
        return {};
    }
    return makeGraphite(pixels, source);
}

} // namespace kelvra
