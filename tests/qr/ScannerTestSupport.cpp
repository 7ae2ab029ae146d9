/*
 * Stands in for cameras and streams in the scanner tests. Opening a scripted camera logs its id
 * and then either throws or returns a session that does nothing but count itself in the shared
 * running counter. Pictures come from the tests: stream blocks become frame texts, texts become a
 * picture of QR codes, and the picture becomes a video frame to put into a sink.
 */
#include "tests/qr/ScannerTestSupport.h"

#include "ApplicationLibrary/qr/LubyTransformEncoder.h"
#include "ApplicationLibrary/qr/QRSImageGenerator.h"

#include <QPainter>

#include <cstring>

namespace kelvra::test {

namespace {

// Holds a reference to the counter of the cameras object that opened it, so that object must
// outlive the session.
class ScriptedSession : public QRCaptureSession {
public:
    explicit ScriptedSession(int& running) : m_running(running) {}
    // Dropping a session without stopping it still lowers the counter.
    ~ScriptedSession() override { stop(); }

    void start() override
    {
        // The flag makes repeated calls harmless: two starts count as one, and a stop without a
        // start does not push the counter below zero.
        if (!m_started) {
            m_started = true;
            ++m_running;
        }
    }
    void stop() override
    {
        if (m_started) {
            m_started = false;
            --m_running;
        }
    }
    bool isRunning() const override { return m_started; }

private:
    int& m_running;
    bool m_started = false;
};

} // namespace

std::optional<QRScannerCamera> ScriptedCameras::defaultCamera() const
{
    if (m_cameras.isEmpty()) {
        return std::nullopt;
    }
    return m_cameras.first();
}

std::unique_ptr<QRCaptureSession> ScriptedCameras::open(const QRScannerCamera& camera, QVideoSink*)
{
    // Logged before the refusal, so a denied camera also appears among the opened ones.
    opened.append(camera.uniqueID);
    if (denied.contains(camera.uniqueID)) {
        throw QRScanError::permissionDenied();
    }
    return std::make_unique<ScriptedSession>(running);
}

QRScannerCamera scriptedCamera(const QString& id, const QString& name) { return { id, name, {} }; }

QVideoFrame videoFrame(const QImage& image)
{
    // On a little-endian machine ARGB32 lies in memory as blue, green, red, alpha, which is the
    // byte order of the frame format below.
    const QImage bgra = image.convertToFormat(QImage::Format_ARGB32);
    QVideoFrame frame(QVideoFrameFormat(bgra.size(), QVideoFrameFormat::Format_BGRA8888));
    if (!frame.map(QVideoFrame::WriteOnly)) {
        return {};
    }
    // Copied row by row because a row of the mapped frame may be longer than its pixels, so the
    // two strides can differ.
    for (int y = 0; y < bgra.height(); ++y) {
        std::memcpy(frame.bits(0) + qsizetype(y) * frame.bytesPerLine(0), bgra.constScanLine(y), size_t(bgra.width()) * 4);
    }
    frame.unmap();
    return frame;
}

QImage codesPicture(const QStringList& texts, int side)
{
    // No texts still give one blank white square, since an image of width 0 could not be painted.
    const int count = std::max<int>(1, int(texts.size()));
    QImage picture(side * count, side, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    for (int i = 0; i < texts.size(); ++i) {
        painter.drawImage(i * side, 0, QRSImageGenerator::renderQRImage(texts.at(i), Qt::black, Qt::white, side));
    }
    return picture;
}

QList<EncodedBlock> streamBlocks(const QByteArray& payload, qint64 sliceSize, int count)
{
    const LubyTransformEncoder encoder(payload, sliceSize, true);
    QList<EncodedBlock> blocks;
    for (int i = 0; i < count; ++i) {
        blocks.append(encoder.drawBlock());
    }
    return blocks;
}

QString frameText(const EncodedBlock& block) { return QRSImageGenerator::frameText(block); }

} // namespace kelvra::test
