#pragma once
// Rebuilds the payload of one animated QR stream from the blocks a camera happens to
// catch, in any order, with losses and repeats (a peeling decoder for the Luby transform
// code of LubyTransformEncoder).
//
// Input is hostile: a block that cannot belong to the stream is refused, the slice count
// and the inflated size are bounded (EncodedBlock::maxSliceCount, maxPayloadBytes), and
// what the decoder keeps of undecoded blocks is bounded by maxStoredBytes.
//
// Not thread-safe and bound to no thread: one owner feeds it from one serial queue.

#include "ApplicationLibrary/qr/EncodedBlock.h"

#include <QByteArray>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kelvra {

class LubyTransformDecoder {
public:
    // Past this, further undecoded blocks are dropped instead of kept.
    static constexpr qint64 maxStoredBytes = 128 * 1024 * 1024;

    LubyTransformDecoder();
    ~LubyTransformDecoder();
    LubyTransformDecoder(const LubyTransformDecoder&) = delete;
    LubyTransformDecoder& operator=(const LubyTransformDecoder&) = delete;

    // True when every slice is known after this block. Throws DecoderError: invalidBlock
    // (nothing changes, also when it is the first block) or checksumMismatch (a block of
    // another stream; nothing changes).
    bool addBlock(const EncodedBlock& block);
    // The payload as sent. Throws DecoderError noMeta, incomplete or checksumMismatch.
    QByteArray getDecoded() const;

    qint64 decodedCount() const { return m_decodedCount; }
    qint64 encodedCount() const { return m_encodedCount; }
    // The first accepted block: it fixes k, bytes, the checksum and the slice length.
    const std::optional<EncodedBlock>& meta() const { return m_meta; }

private:
    struct BlockWrapper;
    using WrapperPtr = std::shared_ptr<BlockWrapper>;
    using Key = std::string;
    using WorkQueue = std::deque<std::pair<Key, WrapperPtr>>;
    struct CleanUp {
        Key subkey;
        WrapperPtr wrapper;
    };

    void checkBelongsToStream(const EncodedBlock& block) const;
    void reduceBlock(const Key& key, const WrapperPtr& wrapper, WorkQueue& queue);
    bool isKnown(qint64 slice) const { return m_decodedData[size_t(slice)].has_value(); }
    void removeKnownSlices(std::vector<qint64>& indices, QByteArray& data) const;
    std::vector<std::pair<qint64, Key>> reduceBySubkeys(std::vector<qint64>& indices, QByteArray& data) const;
    bool reserve(qint64 bytes);
    void registerSubkeys(const WrapperPtr& wrapper, const std::vector<std::pair<qint64, Key>>& pending);
    void unregisterSubkeys(BlockWrapper& wrapper);
    void storeBlock(const WrapperPtr& wrapper, WorkQueue& queue);
    void revealSlice(const WrapperPtr& wrapper, WorkQueue& queue);

    std::vector<std::optional<QByteArray>> m_decodedData;
    qint64 m_decodedCount = 0;
    qint64 m_encodedCount = 0;
    std::unordered_set<WrapperPtr> m_encodedBlocks;
    std::unordered_map<Key, WrapperPtr> m_encodedBlockKeyMap;
    std::unordered_map<Key, std::unordered_set<WrapperPtr>> m_encodedBlockSubkeyMap;
    std::unordered_map<qint64, std::unordered_set<WrapperPtr>> m_encodedBlockIndexMap;
    std::unordered_map<qint64, std::vector<CleanUp>> m_disposedEncodedBlocks;
    std::optional<EncodedBlock> m_meta;
    qint64 m_storedBytes = 0;
};

} // namespace kelvra
