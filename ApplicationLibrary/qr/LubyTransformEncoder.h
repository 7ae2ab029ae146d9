#pragma once
// Turns one payload into an endless supply of fountain-coded blocks (a Luby transform
// code): the payload is deflated when asked, cut into k equal slices, and each block is
// the XOR of a random set of slices whose size follows the ideal soliton distribution.
// Read-only after construction, so one encoder may serve several threads.

#include "ApplicationLibrary/qr/EncodedBlock.h"

#include <QByteArray>

#include <vector>

namespace kelvra {

class LubyTransformEncoder {
public:
    // `sliceSize` must be positive (std::invalid_argument otherwise). A payload that does
    // not deflate is sent as it is; receivers tell the two apart by the checksum.
    LubyTransformEncoder(const QByteArray& data, qint64 sliceSize, bool compress);

    qint64 k() const { return m_k; }
    qint64 sliceSize() const { return m_sliceSize; }
    quint32 checksum() const { return m_checksum; }
    qint64 bytes() const { return m_bytes; }
    const std::vector<QByteArray>& sourceBlocks() const { return m_sourceBlocks; }

    // One degree from the ideal soliton distribution over 1 … k (0 when k is 0).
    qint64 sampleDegree() const;
    // `degree` distinct slice numbers in 0 … k − 1, in no meaningful order.
    std::vector<qint64> sampleIndices(qint64 degree) const;
    // The XOR of the named slices with the stream's fields; every number must be a slice
    // number (std::out_of_range otherwise).
    EncodedBlock nextBlock(const std::vector<qint64>& indices) const;
    // One frame's block: nextBlock of sampleIndices of sampleDegree.
    EncodedBlock drawBlock() const;

private:
    qint64 m_k = 0;
    qint64 m_sliceSize = 0;
    quint32 m_checksum = 0;
    qint64 m_bytes = 0;
    std::vector<QByteArray> m_sourceBlocks;
    // Cumulative soliton probabilities c_1 … c_k; they depend on k alone.
    std::vector<double> m_cumulativeDegrees;
};

} // namespace kelvra
