#include "ApplicationLibrary/qr/LubyTransformDecoder.h"

#include "ApplicationLibrary/qr/DecoderError.h"
#include "ApplicationLibrary/qr/ZlibCodec.h"

#include <algorithm>
#include <charconv>

namespace kelvra {

// Gives a block an identity (its address) while it is stored and reduced.
struct LubyTransformDecoder::BlockWrapper {
    // Always the XOR of the slices named by its current, ascending indices.
    EncodedBlock block;
    // The sub-keys this block is registered under, all made from its current indices.
    std::vector<Key> subkeys;
};

namespace {

// What one kept entry costs beyond its own bytes: hash nodes, pointers, list slots.
constexpr qint64 entryOverhead = 64;

// Sub-keys cost time and memory in the square of the degree. A QR frame holds fewer
// indices than this, so only a block that came by another road goes without them.
constexpr size_t maxSubkeyDegree = 1024;

// "0,3,17" for the ascending slice numbers 0, 3, 17, written digit by digit into one buffer:
// keys are made for every block and every reduced block, and a string per number was most
// of the decoder's time.
std::string sliceListKey(const std::vector<qint64>& indices)
{
    std::string key;
    key.reserve(indices.size() * 8);
    char digits[24];
    for (size_t i = 0; i < indices.size(); ++i) {
        if (i > 0) {
            key += ',';
        }
        const std::to_chars_result written = std::to_chars(std::begin(digits), std::end(digits), indices[i]);
        key.append(digits, written.ptr);
    }
    return key;
}

std::vector<qint64> without(const std::vector<qint64>& indices, qint64 slice)
{
    std::vector<qint64> rest;
    rest.reserve(indices.size());
    std::copy_if(indices.begin(), indices.end(), std::back_inserter(rest), [slice](qint64 i) { return i != slice; });
    return rest;
}

// Both lists ascending; the result is too.
std::vector<qint64> difference(const std::vector<qint64>& indices, const std::vector<qint64>& removed)
{
    std::vector<qint64> rest;
    std::set_difference(indices.begin(), indices.end(), removed.begin(), removed.end(), std::back_inserter(rest));
    return rest;
}

} // namespace

LubyTransformDecoder::LubyTransformDecoder() = default;
LubyTransformDecoder::~LubyTransformDecoder() = default;

bool LubyTransformDecoder::addBlock(const EncodedBlock& block)
{
    if (!block.isPlausible()) {
        throw DecoderError(DecoderError::Code::invalidBlock);
    }
    if (!m_meta) {
        m_meta = block;
        m_decodedData.assign(size_t(block.k), std::nullopt);
    }
    if (block.checksum != m_meta->checksum) {
        throw DecoderError(DecoderError::Code::checksumMismatch);
    }
    checkBelongsToStream(block);
    ++m_encodedCount;

    auto wrapper = std::make_shared<BlockWrapper>();
    wrapper->block = block;
    std::sort(wrapper->block.indices.begin(), wrapper->block.indices.end());
    WorkQueue queue;
    queue.emplace_back(sliceListKey(wrapper->block.indices), wrapper);
    while (!queue.empty()) {
        auto [key, next] = std::move(queue.front());
        queue.pop_front();
        reduceBlock(key, next, queue);
    }
    return m_decodedCount == m_meta->k;
}

// A block with the stream's checksum must also have its shape; anything else could make
// the slices of one stream disagree in length or number.
void LubyTransformDecoder::checkBelongsToStream(const EncodedBlock& block) const
{
    if (block.k != m_meta->k || block.bytes != m_meta->bytes || block.data.size() != m_meta->data.size()) {
        throw DecoderError(DecoderError::Code::invalidBlock);
    }
}

void LubyTransformDecoder::reduceBlock(const Key& key, const WrapperPtr& wrapper, WorkQueue& queue)
{
    if (m_encodedBlockKeyMap.contains(key)) {
        return;
    }
    std::vector<qint64> indices = wrapper->block.indices;
    if (std::all_of(indices.begin(), indices.end(), [this](qint64 i) { return isKnown(i); })) {
        return;
    }
    QByteArray data = wrapper->block.data;
    if (indices.size() >= 2) {
        removeKnownSlices(indices, data);
    }
    std::vector<std::pair<qint64, Key>> pending;
    if (indices.size() >= 3 && indices.size() <= maxSubkeyDegree) {
        pending = reduceBySubkeys(indices, data);
    }
    if (indices.size() >= 2) {
        qint64 cost = data.size() + entryOverhead * (1 + qint64(indices.size())) + qint64(key.size());
        for (const auto& entry : pending) {
            cost += entryOverhead + qint64(entry.second.size());
        }
        if (!reserve(cost)) {
            return;
        }
        registerSubkeys(wrapper, pending);
    }
    wrapper->block.indices = std::move(indices);
    wrapper->block.data = std::move(data);
    if (wrapper->block.indices.size() >= 2) {
        storeBlock(wrapper, queue);
    } else if (wrapper->block.indices.size() == 1) {
        revealSlice(wrapper, queue);
    }
}

void LubyTransformDecoder::removeKnownSlices(std::vector<qint64>& indices, QByteArray& data) const
{
    std::vector<qint64> unknown;
    for (qint64 i : indices) {
        if (isKnown(i)) {
            xorInPlace(data, *m_decodedData[size_t(i)]);
        } else {
            unknown.push_back(i);
        }
    }
    indices = std::move(unknown);
}

// When a stored block holds all but one of these slices, XOR it out; otherwise answer
// the sub-keys under which this block should wait for such a block.
std::vector<std::pair<qint64, LubyTransformDecoder::Key>> LubyTransformDecoder::reduceBySubkeys(
    std::vector<qint64>& indices, QByteArray& data) const
{
    std::vector<std::pair<qint64, Key>> pending;
    // The sub-keys of a block of degree d take about d² bytes; past the budget the block
    // only looks for a match and will not wait under them.
    qint64 pendingBytes = 0;
    bool withinBudget = true;
    for (qint64 x : indices) {
        Key subkey = sliceListKey(without(indices, x));
        const auto found = m_encodedBlockKeyMap.find(subkey);
        if (found != m_encodedBlockKeyMap.end()) {
            const EncodedBlock& match = found->second->block;
            xorInPlace(data, match.data);
            indices = difference(indices, match.indices);
            return {};
        }
        pendingBytes += entryOverhead + qint64(subkey.size());
        withinBudget = withinBudget && m_storedBytes + pendingBytes <= maxStoredBytes;
        if (withinBudget) {
            pending.emplace_back(x, std::move(subkey));
        }
    }
    if (!withinBudget) {
        pending.clear();
    }
    return pending;
}

bool LubyTransformDecoder::reserve(qint64 bytes)
{
    if (m_storedBytes + bytes > maxStoredBytes) {
        return false;
    }
    m_storedBytes += bytes;
    return true;
}

void LubyTransformDecoder::registerSubkeys(const WrapperPtr& wrapper, const std::vector<std::pair<qint64, Key>>& pending)
{
    // Registrations made for older indices would XOR the wrong slices out when they fire.
    unregisterSubkeys(*wrapper);
    for (const auto& [slice, subkey] : pending) {
        m_encodedBlockSubkeyMap[subkey].insert(wrapper);
        m_disposedEncodedBlocks[slice].push_back(CleanUp { subkey, wrapper });
        wrapper->subkeys.push_back(subkey);
    }
}

void LubyTransformDecoder::unregisterSubkeys(BlockWrapper& wrapper)
{
    for (const Key& subkey : wrapper.subkeys) {
        const auto found = m_encodedBlockSubkeyMap.find(subkey);
        if (found == m_encodedBlockSubkeyMap.end()) {
            continue;
        }
        for (auto it = found->second.begin(); it != found->second.end(); ++it) {
            if (it->get() == &wrapper) {
                found->second.erase(it);
                break;
            }
        }
    }
    wrapper.subkeys.clear();
}

void LubyTransformDecoder::storeBlock(const WrapperPtr& wrapper, WorkQueue& queue)
{
    const EncodedBlock& block = wrapper->block;
    m_encodedBlocks.insert(wrapper);
    for (qint64 i : block.indices) {
        m_encodedBlockIndexMap[i].insert(wrapper);
    }
    const Key key = sliceListKey(block.indices);
    m_encodedBlockKeyMap[key] = wrapper;

    const auto waiting = m_encodedBlockSubkeyMap.find(key);
    if (waiting == m_encodedBlockSubkeyMap.end()) {
        return;
    }
    const std::unordered_set<WrapperPtr> collapsing = std::move(waiting->second);
    m_encodedBlockSubkeyMap.erase(waiting);
    for (const WrapperPtr& other : collapsing) {
        unregisterSubkeys(*other);
        xorInPlace(other->block.data, block.data);
        other->block.indices = difference(other->block.indices, block.indices);
        queue.emplace_back(sliceListKey(other->block.indices), other);
    }
}

void LubyTransformDecoder::revealSlice(const WrapperPtr& wrapper, WorkQueue& queue)
{
    const qint64 slice = wrapper->block.indices.front();
    if (isKnown(slice)) {
        return;
    }
    m_encodedBlocks.erase(wrapper);
    unregisterSubkeys(*wrapper);
    // Blocks waiting to collapse onto this slice no longer need to.
    if (const auto cleanUps = m_disposedEncodedBlocks.find(slice); cleanUps != m_disposedEncodedBlocks.end()) {
        for (const CleanUp& cleanUp : cleanUps->second) {
            if (const auto set = m_encodedBlockSubkeyMap.find(cleanUp.subkey); set != m_encodedBlockSubkeyMap.end()) {
                set->second.erase(cleanUp.wrapper);
            }
        }
        m_disposedEncodedBlocks.erase(cleanUps);
    }
    m_decodedData[size_t(slice)] = wrapper->block.data;
    ++m_decodedCount;

    const auto containing = m_encodedBlockIndexMap.find(slice);
    if (containing == m_encodedBlockIndexMap.end()) {
        return;
    }
    const std::unordered_set<WrapperPtr> affected = std::move(containing->second);
    m_encodedBlockIndexMap.erase(containing);
    for (const WrapperPtr& other : affected) {
        Key key = sliceListKey(other->block.indices);
        m_encodedBlockKeyMap.erase(key);
        queue.emplace_back(std::move(key), other);
    }
}

QByteArray LubyTransformDecoder::getDecoded() const
{
    if (!m_meta) {
        throw DecoderError(DecoderError::Code::noMeta);
    }
    const bool missing = std::any_of(m_decodedData.begin(), m_decodedData.end(), [](const auto& slice) { return !slice; });
    if (m_decodedCount != m_meta->k || missing) {
        throw DecoderError(DecoderError::Code::incomplete);
    }
    const qint64 sliceSize = m_meta->data.size();
    QByteArray joined;
    joined.reserve(m_meta->bytes);
    for (qint64 i = 0; i < m_meta->k; ++i) {
        const qint64 take = std::min(sliceSize, m_meta->bytes - i * sliceSize);
        if (take > 0) {
            joined.append(m_decodedData[size_t(i)]->first(take));
        }
    }
    const std::optional<QByteArray> inflated = ZlibCodec::inflate(joined, EncodedBlock::maxPayloadBytes);
    if (inflated && blockChecksum(*inflated, m_meta->k) == m_meta->checksum) {
        return *inflated;
    }
    if (blockChecksum(joined, m_meta->k) == m_meta->checksum) {
        return joined;
    }
    throw DecoderError(DecoderError::Code::checksumMismatch);
}

} // namespace kelvra
