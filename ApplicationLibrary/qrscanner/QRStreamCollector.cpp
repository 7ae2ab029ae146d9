/*
 * Takes blocks on the main thread, decodes them in turn on a pool of one thread and publishes the
 * outcome back on the main thread. add() drops repeats and passes new blocks to decodeBlock, whose
 * DecodeStep ends up in finishDecodeStep. The decoder pointer is shared with each step: it keeps
 * the decoder alive after a reset and also tells which stream the step belonged to.
 */
#include "ApplicationLibrary/qrscanner/QRStreamCollector.h"

#include "ApplicationLibrary/qr/LubyTransformDecoder.h"

#include <QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>

namespace kelvra {

struct QRStreamCollector::DecodeStep {
    // The decoder took the block (a refused block or one after completion changes nothing).
    bool accepted = false;
    double progress = 0;
    bool complete = false;
    // The assembled payload once complete; none when it did not assemble.
    std::optional<QByteArray> payload;
};

QRStreamCollector::QRStreamCollector(QObject* parent) : QObject(parent), m_queue(new QThreadPool(this))
{
    m_queue->setObjectName(QStringLiteral("QRSDecoding"));
    // With a single thread, steps run in the order they were queued and two never use the decoder
    // at once.
    m_queue->setMaxThreadCount(1);
}

QRStreamCollector::~QRStreamCollector() { m_queue->waitForDone(); }

// Sorting a copy makes the key independent of the order of the slices: checksum 3421 with indices
// 7, 0, 4 gives "3421:0,4,7".
QString QRStreamCollector::blockKey(const EncodedBlock& block)
{
    std::vector<qint64> indices = block.indices;
    std::sort(indices.begin(), indices.end());
    QStringList parts;
    parts.reserve(qsizetype(indices.size()));
    for (qint64 index : indices) {
        parts.append(QString::number(index));
    }
    return QString::number(block.checksum) + QLatin1Char(':') + parts.join(QLatin1Char(','));
}

void QRStreamCollector::add(const EncodedBlock& block)
{
    // The checksum identifies the stream. Returning to an earlier stream also begins from zero, as
    // its decoder and keys are gone.
    if (!m_decoder || (m_checksum && *m_checksum != block.checksum)) {
        reset();
        m_decoder = std::make_shared<LubyTransformDecoder>();
        m_checksum = block.checksum;
        m_sliceCount = block.k;
        Q_EMIT sliceCountChanged();
    }
    const QString key = blockKey(block);
    if (m_seenBlockIds.contains(key)) {
        return;
    }
    // Recorded before decoding, so a repeat that arrives while this block is still queued is
    // dropped too.
    m_seenBlockIds.insert(key);
    setFramesScanned(m_framesScanned + 1);
    decodeBlock(QPointer(this), m_decoder, block);
}

void QRStreamCollector::reset()
{
    m_decoder.reset();
    m_checksum.reset();
    m_seenBlockIds.clear();
    setProgress(0);
    setFramesScanned(0);
    if (m_sliceCount != 0) {
        m_sliceCount = 0;
        Q_EMIT sliceCountChanged();
    }
}

// Static and with parameters by value, because the coroutine goes on after add() has returned and
// perhaps after the collector is gone; references could dangle by then.
QCoro::Task<void> QRStreamCollector::decodeBlock(QPointer<QRStreamCollector> self, std::shared_ptr<LubyTransformDecoder> decoder, EncodedBlock block)
{
    const DecodeStep step = co_await QtConcurrent::run(self->m_queue, [decoder, block] {
        DecodeStep result;
        const std::optional<EncodedBlock>& meta = decoder->meta();
        if (meta && decoder->decodedCount() >= meta->k) {
            // Complete already: the payload went out with the block that completed it.
            return result;
        }
        try {
            result.complete = decoder->addBlock(block);
        } catch (...) {
            // A block the decoder refuses belongs to no stream it can finish; drop it.
            return result;
        }
        result.accepted = true;
        const qint64 k = decoder->meta() ? decoder->meta()->k : 0;
        result.progress = k >= 1 ? double(decoder->decodedCount()) / double(k) : 0;
        if (result.complete) {
            try {
                result.payload = decoder->getDecoded();
            } catch (...) {
                // The step still counts as complete, so completed goes out without a payload and
                // the receiver learns of the failure.
                result.payload.reset();
            }
        }
        return result;
    });
    if (self) {
        self->finishDecodeStep(decoder, step);
    }
}

void QRStreamCollector::finishDecodeStep(const std::shared_ptr<LubyTransformDecoder>& decoder, const DecodeStep& step)
{
    // A step of a stream that was replaced meanwhile says nothing about the current one.
    if (!step.accepted || decoder != m_decoder) {
        return;
    }
    // Set before completed is emitted, so its receivers already see the final progress.
    setProgress(step.progress);
    if (step.complete) {
        Q_EMIT completed(step.payload);
    }
}

void QRStreamCollector::setProgress(double progress)
{
    if (m_progress != progress) {
        m_progress = progress;
        Q_EMIT progressChanged();
    }
}

void QRStreamCollector::setFramesScanned(int count)
{
    if (m_framesScanned != count) {
        m_framesScanned = count;
        Q_EMIT framesScannedChanged();
    }
}

} // namespace kelvra
