#pragma once
// Serves the frames of an animated QR stream one at a time: it draws fresh blocks from its
// source for as long as frames are shown, renders each into a QR image on a worker
// thread, and keeps up to `bufferSize` frames ready ahead of the one on screen. A receiver
// that keeps watching therefore always collects enough distinct blocks.
//
// Lives on the main thread; the block source and the rendering run on the BlockingIO pool,
// one frame at a time.

#include "ApplicationLibrary/qr/EncodedBlock.h"

#include <QColor>
#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace kelvra {

// The web page that decodes such streams in a browser; every frame text begins with it.
QString qrsDecoderPageURL();

class QRSImageGenerator : public QObject {
    Q_OBJECT
    Q_PROPERTY(QImage currentImage READ currentImage NOTIFY currentImageChanged)

public:
    // Called on a worker thread, one call at a time; must not touch main-thread state.
    using BlockSource = std::function<EncodedBlock()>;

    static constexpr int bufferSize = 30;
    static constexpr int imageDimension = 512;

    explicit QRSImageGenerator(QObject* parent = nullptr);
    ~QRSImageGenerator() override;

    // Null until the first frame is stored (and while the current frame failed to render).
    QImage currentImage() const { return m_currentImage; }
    QColor foregroundColor() const { return m_foregroundColor; }
    QColor backgroundColor() const { return m_backgroundColor; }
    // Index of the last frame stored; -1 while there is none.
    qint64 generatedUpTo() const { return m_generatedUpTo; }
    qint64 currentFrameIndex() const { return m_currentFrameIndex; }

    // Starts drawing frames from `source`, replacing an earlier source; frame 0 is shown as
    // soon as it is rendered.
    void start(BlockSource source);
    // Starts drawing the frames of an animated stream of `data` (with its file header), once
    // its encoder was built off the main thread; a stop() or start() meanwhile drops it, and
    // so does a payload too large to pack (then no frame comes). Never throws.
    QCoro::Task<void> startStream(QByteArray data, std::optional<QString> filename, QString contentType, qint64 sliceSize);
    // No further frames are drawn; a rendering in flight is discarded.
    void stop();
    // One tick of the display: moves to the next frame when it is ready and shows the
    // current one; the freed slot is refilled with a fresh frame.
    void advanceFrame();

    // The decoder-page address, "#", and the padded standard Base64 of the block's binary form.
    static QString frameText(const EncodedBlock& block);
    // A QR code of `text` (UTF-8, level L) as a square image of `dimension` pixels, with
    // modules of whole pixels and at least 4 modules of quiet zone; null when the text
    // does not fit into a QR code.
    static QImage renderQRImage(const QString& text, const QColor& foreground, const QColor& background, int dimension);

Q_SIGNALS:
    void currentImageChanged();

private:
    bool hasSpace() const;
    void fillLookAhead();
    void storeFrame(QImage image);
    void showCurrentFrame();

    QImage m_currentImage;
    QColor m_foregroundColor;
    QColor m_backgroundColor;
    std::array<QImage, bufferSize> m_imageBuffer;
    qint64 m_generatedUpTo = -1;
    qint64 m_currentFrameIndex = 0;
    std::shared_ptr<const BlockSource> m_source;
    // Bumped by start() and stop(), so that a frame drawn from an older source is dropped.
    quint64 m_sourceGeneration = 0;
    bool m_rendering = false;
};

} // namespace kelvra
