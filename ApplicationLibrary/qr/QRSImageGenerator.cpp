#include "ApplicationLibrary/qr/QRSImageGenerator.h"

#include "Library/core/BlockingIO.h"
#include "Library/core/Error.h"
#include "Library/core/SystemLog.h"

#include <QPointer>

#include <qrencode.h>

#include <memory>

namespace kelvra {

namespace {

const SystemLog& log()
{
    static const SystemLog instance("QRSImageGenerator");
    return instance;
}

constexpr int quietZoneModules = 4;

QImage moduleImage(const QRcode& code, const QColor& foreground, const QColor& background)
{
    const int side = code.width + 2 * quietZoneModules;
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(background);
    const QRgb dark = foreground.rgba();
    for (int y = 0; y < code.width; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y + quietZoneModules));
        for (int x = 0; x < code.width; ++x) {
            if (code.data[y * code.width + x] & 1) {
                line[x + quietZoneModules] = dark;
            }
        }
    }
    return image;
}

} // namespace

QString qrsDecoderPageURL() { return QStringLiteral("https://qrs.kelvra.app/"); }

QRSImageGenerator::QRSImageGenerator(QObject* parent)
    : QObject(parent)
    , m_foregroundColor(QColor::fromRgbF(0, 0, 0, 1))
    , m_backgroundColor(QColor::fromRgbF(1, 1, 1, 1))
{
}

QRSImageGenerator::~QRSImageGenerator() = default;

QString QRSImageGenerator::frameText(const EncodedBlock& block)
{
    return qrsDecoderPageURL() + QLatin1Char('#') + QString::fromLatin1(block.toBinary().toBase64());
}

QImage QRSImageGenerator::renderQRImage(const QString& text, const QColor& foreground, const QColor& background, int dimension)
{
    const QByteArray utf8 = text.toUtf8();
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1), &QRcode_free);
    if (!code) {
        return {};
    }
    // Nearest-neighbour scaling keeps every module a solid square of one colour.
    return moduleImage(*code, foreground, background)
        .scaled(dimension, dimension, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

void QRSImageGenerator::start(BlockSource source)
{
    m_source = std::make_shared<const BlockSource>(std::move(source));
    ++m_sourceGeneration;
    fillLookAhead();
}

void QRSImageGenerator::stop()
{
    m_source.reset();
    ++m_sourceGeneration;
}

void QRSImageGenerator::advanceFrame()
{
    if (m_generatedUpTo < 0) {
        return;
    }
    if (m_generatedUpTo > m_currentFrameIndex) {
        ++m_currentFrameIndex;
    }
    showCurrentFrame();
    fillLookAhead();
}

// Frames from the one on screen up to the newest each hold their own slot.
bool QRSImageGenerator::hasSpace() const { return m_generatedUpTo - m_currentFrameIndex + 1 < bufferSize; }

QCoro::Task<void> QRSImageGenerator::fillLookAhead()
{
    if (m_filling) {
        co_return;
    }
    m_filling = true;
    QPointer<QRSImageGenerator> self(this);
    while (m_source && hasSpace()) {
        const quint64 generation = m_sourceGeneration;
        QImage image;
        try {
            image = co_await BlockingIO::run([source = m_source, foreground = m_foregroundColor, background = m_backgroundColor] {
                return renderQRImage(frameText((*source)()), foreground, background, imageDimension);
            });
        } catch (...) {
            if (!self) {
                co_return;
            }
            log().warning(QStringLiteral("Frame generation stopped: %1").arg(describeError(std::current_exception())));
            m_source.reset();
            break;
        }
        if (!self) {
            co_return;
        }
        if (generation == m_sourceGeneration) {
            storeFrame(std::move(image));
        }
    }
    m_filling = false;
}

void QRSImageGenerator::storeFrame(QImage image)
{
    const qint64 index = m_generatedUpTo + 1;
    m_imageBuffer[size_t(index % bufferSize)] = std::move(image);
    m_generatedUpTo = index;
    if (index == 0) {
        showCurrentFrame();
    }
    Q_EMIT frameStored(index);
}

void QRSImageGenerator::showCurrentFrame()
{
    m_currentImage = m_imageBuffer[size_t(m_currentFrameIndex % bufferSize)];
    Q_EMIT currentImageChanged();
}

} // namespace kelvra
