/*
 * Runs QR detection on a single-thread pool from a coroutine that loops for as long as a newer
 * frame is waiting, and emits the texts back on the reader's own thread.
 */
#include "ApplicationLibrary/qrscanner/QRFrameReader.h"

#include "ApplicationLibrary/qrscanner/QRCodeDetector.h"

#include <QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent>

#include <utility>

namespace kelvra {

QRFrameReader::QRFrameReader(QObject* parent) : QObject(parent), m_queue(new QThreadPool(this))
{
    m_queue->setObjectName(QStringLiteral("QRScannerQueue"));
    m_queue->setMaxThreadCount(1);
}

QRFrameReader::~QRFrameReader() { m_queue->waitForDone(); }

void QRFrameReader::read(const QVideoFrame& frame)
{
    if (m_detecting) {
        m_pendingFrame = frame;
        return;
    }
    detectFrames(QPointer(this), frame);
}

// Static and given a QPointer, because the coroutine can outlive the reader.
QCoro::Task<void> QRFrameReader::detectFrames(QPointer<QRFrameReader> self, QVideoFrame frame)
{
    // The task runs at once up to its first wait, so the flag is set before read() returns.
    self->m_detecting = true;
    while (true) {
        const QStringList texts = co_await QtConcurrent::run(self->m_queue, [frame] { return QRCodeDetector::detect(frame); });
        for (const QString& text : texts) {
            // Checked before each signal, since a receiver of the previous text may have deleted
            // the reader.
            if (!self) {
                co_return;
            }
            Q_EMIT self->textRead(text);
        }
        if (!self) {
            co_return;
        }
        if (!self->m_pendingFrame) {
            break;
        }
        frame = *std::exchange(self->m_pendingFrame, std::nullopt);
    }
    self->m_detecting = false;
}

} // namespace kelvra
