/*
 * Cuts a payload into zero-padded slices once, in the constructor, and then makes any number of
 * blocks from them. Drawing a block picks a degree from the cumulative table, picks that many
 * distinct slice numbers and XORs those slices together. The drawing methods are const and read
 * only what the constructor stored.
 */
#include "ApplicationLibrary/qr/LubyTransformEncoder.h"

#include "ApplicationLibrary/qr/ZlibCodec.h"

#include <QRandomGenerator>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <unordered_set>

namespace kelvra {

namespace {

std::vector<QByteArray> cutIntoSlices(const QByteArray& transmitted, qint64 sliceSize)
{
    std::vector<QByteArray> slices;
    // 1200 bytes in slices of 500 give three, the last holding 200 bytes and 300 zeros. An empty
    // payload gives none, so k becomes 0.
    for (qint64 offset = 0; offset < transmitted.size(); offset += sliceSize) {
        QByteArray slice = transmitted.mid(offset, sliceSize);
        slice.append(QByteArray(sliceSize - slice.size(), '\0'));
        slices.push_back(std::move(slice));
    }
    return slices;
}

std::vector<double> cumulativeSolitonProbabilities(qint64 n)
{
    std::vector<double> cumulative;
    if (n < 2) {
        return cumulative;
    }
    cumulative.reserve(size_t(n));
    // Degree 1 has probability 1/n and degree d has 1/(d(d − 1)). For n = 4 the sums are 0.25,
    // 0.75, 0.917 and 1.
    double sum = 1.0 / double(n);
    cumulative.push_back(sum);
    for (qint64 d = 2; d <= n; ++d) {
        sum += 1.0 / (double(d) * double(d - 1));
        cumulative.push_back(sum);
    }
    return cumulative;
}

// Uniform in [low, high], from the system-seeded, thread-safe generator.
quint64 uniform(quint64 low, quint64 high)
{
    return std::uniform_int_distribution<quint64>(low, high)(*QRandomGenerator::global());
}

} // namespace

LubyTransformEncoder::LubyTransformEncoder(const QByteArray& data, qint64 sliceSize, bool compress)
    : m_sliceSize(sliceSize)
{
    if (sliceSize <= 0) {
        throw std::invalid_argument("the slice size of a fountain encoder must be positive");
    }
    std::optional<QByteArray> compressed = compress ? ZlibCodec::deflate(data) : std::nullopt;
    const QByteArray& transmitted = compressed ? *compressed : data;
    m_bytes = transmitted.size();
    m_sourceBlocks = cutIntoSlices(transmitted, sliceSize);
    m_k = qint64(m_sourceBlocks.size());
    // Taken over the data as given, not over the deflated bytes that are cut into slices.
    m_checksum = blockChecksum(data, m_k);
    m_cumulativeDegrees = cumulativeSolitonProbabilities(m_k);
}

qint64 LubyTransformEncoder::sampleDegree() const
{
    if (m_k < 2) {
        return m_k;
    }
    constexpr quint64 twoTo53 = quint64(1) << 53;
    const double x = double(uniform(0, twoTo53)) / double(twoTo53);
    // The first sum above x names the degree: with k = 4, x = 0.5 passes 0.25 and stops at 0.75,
    // so the degree is 2. x can be exactly 1, where no sum may lie above it; k is returned then.
    const auto found = std::upper_bound(m_cumulativeDegrees.begin(), m_cumulativeDegrees.end(), x);
    if (found == m_cumulativeDegrees.end()) {
        return m_k;
    }
    return qint64(found - m_cumulativeDegrees.begin()) + 1;
}

std::vector<qint64> LubyTransformEncoder::sampleIndices(qint64 degree) const
{
    if (degree < 1 || m_k < 1) {
        return {};
    }
    // Without this cap the loop below would never end for a degree above k, as repeats do not grow
    // the set.
    const qint64 wanted = std::min(degree, m_k);
    std::unordered_set<qint64> chosen;
    chosen.reserve(size_t(wanted));
    while (qint64(chosen.size()) < wanted) {
        chosen.insert(qint64(uniform(0, quint64(m_k - 1))));
    }
    return { chosen.begin(), chosen.end() };
}

EncodedBlock LubyTransformEncoder::nextBlock(const std::vector<qint64>& indices) const
{
    EncodedBlock block;
    block.data = QByteArray(m_sliceSize, '\0');
    for (qint64 index : indices) {
        if (index < 0 || index >= m_k) {
            throw std::out_of_range("a fountain block named a slice the stream does not have");
        }
        xorInPlace(block.data, m_sourceBlocks[size_t(index)]);
    }
    block.indices = indices;
    block.k = m_k;
    block.bytes = m_bytes;
    block.checksum = m_checksum;
    return block;
}

EncodedBlock LubyTransformEncoder::drawBlock() const { return nextBlock(sampleIndices(sampleDegree())); }

} // namespace kelvra
