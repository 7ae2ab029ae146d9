/*
 * Keeps a ring of rendered QR frames filled for an animation. start() installs a source, and
 * fillLookAhead() runs one draw-and-render job at a time on the pool; the finished handler stores
 * the frame and asks for the next until the ring is full. advanceFrame() moves the shown index on,
 * which frees a slot and sets that chain going again. A worker gets copies of what it needs, and a
 * generation number tells the handler whether the result still belongs to the current source.
 */
#include "ApplicationLibrary/qr/QRSImageGenerator.h"

#include "ApplicationLibrary/qr/BinaryMeta.h"
#include "ApplicationLibrary/qr/LubyTransformEncoder.h"

#include "Library/core/BlockingIO.h"
#include "Library/core/Error.h"
#include "Library/core/SystemLog.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent>

#include <qrencode.h>

#include <algorithm>
#include <memory>

namespace kelvra {

namespace {

const SystemLog& log()
{
    static const SystemLog instance("QRSImageGenerator");
    return instance;
}

constexpr int quietZoneModules = 4;

// Every module is a square of whole pixels: modules of uneven size defeat some readers.
// What the whole-pixel grid leaves of the image is background, around the quiet zone.
QImage codeImage(const QRcode& code, const QColor& foreground, const QColor& background, int dimension)
{
    // The quiet zone counts on both sides. A code 21 modules wide needs 29, so in 512 pixels a
    // module is 512 / 29 = 17 pixels and the code starts at (512 - 357) / 2 = 77, more than the 68
    // pixels that four modules take.
    const int modules = code.width + 2 * quietZoneModules;
    const int moduleSize = std::max(1, dimension / modules);
    const int origin = (dimension - moduleSize * code.width) / 2;
    QImage image(dimension, dimension, QImage::Format_ARGB32);
    image.fill(background);
    const QRgb dark = foreground.rgba();
    for (int y = 0; y < code.width; ++y) {
        for (int x = 0; x < code.width; ++x) {
            // Only the lowest bit of a libqrencode module byte is its colour; the others describe
            // the module's role and must be masked off.
            if (!(code.data[y * code.width + x] & 1)) {
                continue;
            }
            for (int py = 0; py < moduleSize; ++py) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(origin + y * moduleSize + py));
                std::fill_n(line + origin + x * moduleSize, moduleSize, dark);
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
    // Version 0 lets the library pick the smallest symbol that holds the text, and 8-bit mode
    // keeps the case that Base64 depends on.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1), &QRcode_free);
    if (!code) {
        return {};
    }
    // Less than one pixel per module could push the drawing outside the image. The largest code,
    // 177 modules, needs 185 with its quiet zone and still gets 2 pixels each at 512.
    if (code->width + 2 * quietZoneModules > dimension) {
        return {};
    }
    return codeImage(*code, foreground, background, dimension);
}

void QRSImageGenerator::start(BlockSource source)
{
    // Shared, so that a job in flight keeps its source alive after start() or stop() has let go of
    // it.
    m_source = std::make_shared<const BlockSource>(std::move(source));
    ++m_sourceGeneration;
    // A new stream starts from its own first frame, never from the previous one's look-ahead.
    m_imageBuffer = {};
    m_generatedUpTo = -1;
    m_currentFrameIndex = 0;
    // Returns at once while an older rendering is in flight; that job's finished handler then
    // calls it again for the new source.
    fillLookAhead();
}

QCoro::Task<void> QRSImageGenerator::startStream(QByteArray data, std::optional<QString> filename, QString contentType, qint64 sliceSize)
{
    // The generator may be deleted during the wait below, so no member is touched afterwards until
    // this pointer has been checked.
    QPointer<QRSImageGenerator> self(this);
    const quint64 generation = m_sourceGeneration;
    std::shared_ptr<const LubyTransformEncoder> encoder;
    try {
        encoder = co_await BlockingIO::run([data, filename, contentType, sliceSize] {
            const QByteArray payload = BinaryMeta::appendFileHeaderMeta(data, filename, contentType);
            return std::make_shared<const LubyTransformEncoder>(payload, sliceSize, true);
        });
    } catch (...) {
        // Nothing to send (a payload too large to pack): the placeholder stays.
        co_return;
    }
    if (self && m_sourceGeneration == generation) {
        start([encoder] { return encoder->drawBlock(); });
    }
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
    // When rendering falls behind, the index stays put and the same frame is shown again.
    if (m_generatedUpTo > m_currentFrameIndex) {
        ++m_currentFrameIndex;
    }
    showCurrentFrame();
    fillLookAhead();
}

// Frames from the one on screen up to the newest each hold their own slot.
bool QRSImageGenerator::hasSpace() const { return m_generatedUpTo - m_currentFrameIndex + 1 < bufferSize; }

void QRSImageGenerator::fillLookAhead()
{
    // With 30 slots and frame 0 on screen, drawing stops after frame 29. Moving on to frame 1
    // leaves 29 slots in use, so frame 30 is drawn and takes slot 0, which frame 0 has left.
    if (m_rendering || !m_source || !hasSpace()) {
        return;
    }
    m_rendering = true;
    // The watcher is our child: when we go first, the finished rendering reaches no one.
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation = m_sourceGeneration] {
        watcher->deleteLater();
        // Cleared before anything else can ask for a frame, as fillLookAhead() does nothing while
        // it is set.
        m_rendering = false;
        QImage image;
        try {
            // Throws here, on the generator's thread, if the source or the rendering threw on the
            // worker.
            image = watcher->result();
        } catch (...) {
            log().warning(QStringLiteral("Frame generation stopped: %1").arg(describeError(std::current_exception())));
            stop();
            return;
        }
        if (generation == m_sourceGeneration) {
            storeFrame(std::move(image));
        }
        fillLookAhead();
    });
    watcher->setFuture(QtConcurrent::run(BlockingIO::pool(), [source = m_source, foreground = m_foregroundColor,
                                                              background = m_backgroundColor] {
        return renderQRImage(frameText((*source)()), foreground, background, imageDimension);
    }));
}

void QRSImageGenerator::storeFrame(QImage image)
{
    const qint64 index = m_generatedUpTo + 1;
    m_imageBuffer[size_t(index % bufferSize)] = std::move(image);
    m_generatedUpTo = index;
    // Frame 0 appears without waiting for a tick; later frames wait for advanceFrame().
    if (index == 0) {
        showCurrentFrame();
    }
}

void QRSImageGenerator::showCurrentFrame()
{
    // This copy stays on screen after start() empties the buffer, until the new frame 0 is stored.
    m_currentImage = m_imageBuffer[size_t(m_currentFrameIndex % bufferSize)];
    Q_EMIT currentImageChanged();
}

} // namespace kelvra
