#include "ApplicationLibrary/foundation/KelvraImageAssets.h"

#include "ApplicationLibrary/foundation/KelvraFoundationResources.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QtMath>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace kelvra {

namespace {

constexpr int textureWidth = 1280;
constexpr int textureHeight = 800;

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

// Smooth noise of one cell size: bilinear between hashed lattice values.
qreal cloud(qreal x, qreal y, qreal cell, uint32_t seed)
{
    const qreal fx = x / cell;
    const qreal fy = y / cell;
    const auto ix = uint32_t(fx);
    const auto iy = uint32_t(fy);
    const qreal tx = fx - ix;
    const qreal ty = fy - iy;
    const qreal sx = tx * tx * (3 - 2 * tx);
    const qreal sy = ty * ty * (3 - 2 * ty);
    const qreal a = grain(ix + seed, iy);
    const qreal b = grain(ix + 1 + seed, iy);
    const qreal c = grain(ix + seed, iy + 1);
    const qreal d = grain(ix + 1 + seed, iy + 1);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

void fillGraphiteRow(QRgb* line, int y)
{
    // Brushed look: each row carries a faint streak of its own.
    const qreal streak = cloud(0, y, 3, 17) * 1.6 + cloud(0, y, 23, 29) * 1.2;
    for (int x = 0; x < textureWidth; ++x) {
        const qreal dx = (x - textureWidth * 0.28) / textureWidth;
        const qreal dy = (y - textureHeight * 0.18) / textureHeight;
        const qreal light = 13.0 * qExp(-(dx * dx + dy * dy) * 3.2);
        const qreal cloudy = cloud(x, y, 210, 5) * 3.5 + cloud(x, y, 70, 11) * 1.5;
        const qreal level = 27.0 + light + cloudy + streak + grain(x, y) * 2.2;
        line[x] = qRgb(qBound(0, qRound(level - 1), 255), qBound(0, qRound(level + 2), 255),
                       qBound(0, qRound(level + 4), 255));
    }
}

// The first window waits for the texture, a million pixels: its rows are made on every core.
QImage makeGraphite()
{
    QImage image(textureWidth, textureHeight, QImage::Format_RGB32);
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const int workers = int(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
    std::vector<std::thread> threads;
    for (int worker = 1; worker < workers; ++worker) {
        threads.emplace_back([=] {
            for (int y = worker; y < textureHeight; y += workers) {
                fillGraphiteRow(reinterpret_cast<QRgb*>(bits + y * stride), y);
            }
        });
    }
    for (int y = 0; y < textureHeight; y += workers) {
        fillGraphiteRow(reinterpret_cast<QRgb*>(bits + y * stride), y);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    return image;
}

} // namespace

const QImage& KelvraImageAssets::graphiteBackground()
{
    static const QImage image = makeGraphite();
    return image;
}

QIcon KelvraImageAssets::menuIcon()
{
    KelvraFoundationResources::ensureLoaded();
    QIcon icon(QStringLiteral(":/Images/KelvraMenuIcon.svg"));
    icon.setIsMask(true);
    return icon;
}

QImage KelvraImageAssets::image(const QString& name, const QSize& bounds, qreal devicePixelRatio)
{
    KelvraFoundationResources::ensureLoaded();
    QSvgRenderer renderer(QStringLiteral(":/Images/%1.svg").arg(name));
    if (!renderer.isValid() || bounds.isEmpty()) {
        return {};
    }
    const QSize size = renderer.defaultSize().scaled(bounds, Qt::KeepAspectRatio) * devicePixelRatio;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

} // namespace kelvra
