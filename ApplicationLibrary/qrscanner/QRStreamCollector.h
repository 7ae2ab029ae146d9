#pragma once
// Collects the blocks of one animated QR stream: counts each set of slices once, feeds new
// blocks to a fountain decoder on a serial worker ("QRSDecoding") and says when the payload
// is whole. A block of another stream starts that stream afresh. The main thread never
// touches the decoder: it keeps its own copy of the stream's checksum and slice count.

#include "ApplicationLibrary/qr/EncodedBlock.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <QCoroTask>

#include <memory>
#include <optional>

class QThreadPool;

namespace kelvra {

class LubyTransformDecoder;

class QRStreamCollector : public QObject {
    Q_OBJECT

public:
    explicit QRStreamCollector(QObject* parent = nullptr);
    ~QRStreamCollector() override;

    // Decoded slices ÷ slice count of the current stream.
    double progress() const { return m_progress; }
    // Distinct blocks accepted for the current stream.
    int framesScanned() const { return m_framesScanned; }
    // The slice count of the current stream; 0 before its first block.
    qint64 sliceCount() const { return m_sliceCount; }
    // The keys of the blocks accepted for the current stream ("3421:0,4,7").
    const QSet<QString>& seenBlockIds() const { return m_seenBlockIds; }

    void add(const EncodedBlock& block);
    // Forgets the current stream; its blocks still being decoded say nothing any more.
    void reset();

    // "checksum:sorted,indices".
    static QString blockKey(const EncodedBlock& block);

Q_SIGNALS:
    void progressChanged();
    void framesScannedChanged();
    void sliceCountChanged();
    // The current stream is whole: its payload, or none when it did not assemble.
    void completed(const std::optional<QByteArray>& payload);

private:
    struct DecodeStep;

    static QCoro::Task<void> decodeBlock(QPointer<QRStreamCollector> self, std::shared_ptr<LubyTransformDecoder> decoder, EncodedBlock block);
    void finishDecodeStep(const std::shared_ptr<LubyTransformDecoder>& decoder, const DecodeStep& step);
    void setProgress(double progress);
    void setFramesScanned(int count);

    QThreadPool* m_queue;
    std::shared_ptr<LubyTransformDecoder> m_decoder;
    std::optional<quint32> m_checksum;
    qint64 m_sliceCount = 0;
    double m_progress = 0;
    int m_framesScanned = 0;
    QSet<QString> m_seenBlockIds;
};

} // namespace kelvra
