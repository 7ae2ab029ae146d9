// Fountain blocks as a camera delivers them to the receiver. Two forms, chosen by the first
// input byte:
//  - hostile: the rest is cut into blocks (a length byte, then the block's binary form) fed
//    in order; every block is taken or refused with the decoder's error, and a complete
//    stream gives a payload or the decoder's error.
//  - sent: the rest is a payload the real sender encodes; the input picks which blocks
//    arrive (repeats and losses) and may flip a byte of one. An unaltered stream that
//    completes gives back exactly the payload.

#include "ApplicationLibrary/qr/DecoderError.h"
#include "ApplicationLibrary/qr/EncodedBlock.h"
#include "ApplicationLibrary/qr/LubyTransformDecoder.h"
#include "ApplicationLibrary/qr/LubyTransformEncoder.h"
#include "fuzz/FuzzSupport.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace kelvra;

namespace {

// True when the decoder reports the stream complete.
bool feed(LubyTransformDecoder& decoder, const EncodedBlock& block)
{
    try {
        return decoder.addBlock(block);
    } catch (const DecoderError&) {
        return false;
    }
}

void hostile(const uint8_t* data, size_t size)
{
    LubyTransformDecoder decoder;
    size_t at = 0;
    while (at < size) {
        const size_t length = std::min<size_t>(data[at], size - at - 1);
        const QByteArrayView binary = fuzz::bytes(data + at + 1, length);
        at += 1 + length;
        if (const std::optional<EncodedBlock> block = EncodedBlock::fromBinary(binary)) {
            KELVRA_FUZZ_REQUIRE(EncodedBlock::fromBinary(block->toBinary()) == block, fuzz::shown(binary.toByteArray()));
            if (feed(decoder, *block)) {
                try {
                    KELVRA_FUZZ_REQUIRE(decoder.getDecoded().size() <= EncodedBlock::maxPayloadBytes, QString());
                } catch (const DecoderError&) {
                }
                return;
            }
        }
    }
    EncodedBlock::fromScannedText(fuzz::text(data, size));
}

void sent(FuzzedDataProvider& input)
{
    const qint64 sliceSize = input.ConsumeIntegralInRange<qint64>(1, 64);
    const bool compress = input.ConsumeBool();
    const int draws = input.ConsumeIntegralInRange(0, 400);
    const int flipAt = input.ConsumeIntegralInRange(-1, draws);
    const std::string seed = input.ConsumeBytesAsString(8);
    const QByteArray payload = QByteArray::fromStdString(input.ConsumeRemainingBytesAsString());
    if (payload.isEmpty()) {
        return;
    }
    const LubyTransformEncoder encoder(payload, sliceSize, compress);
    LubyTransformDecoder decoder;
    FuzzedDataProvider choices(reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
    for (int i = 0; i < draws; ++i) {
        EncodedBlock block = encoder.drawBlock();
        if (i == flipAt && !block.data.isEmpty()) {
            block.data[int(choices.ConsumeIntegral<quint16>() % block.data.size())] ^= char(1 + choices.ConsumeIntegral<quint8>() % 255);
        }
        if (feed(decoder, block)) {
            try {
                const QByteArray decoded = decoder.getDecoded();
                KELVRA_FUZZ_REQUIRE(flipAt >= 0 || decoded == payload, fuzz::shown(payload));
            } catch (const DecoderError& error) {
                KELVRA_FUZZ_REQUIRE(flipAt >= 0, QStringLiteral("an unaltered stream failed: %1").arg(error.description()));
            }
            return;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    if (data[0] % 2 == 0) {
        hostile(data + 1, size - 1);
    } else {
        FuzzedDataProvider input(data + 1, size - 1);
        sent(input);
    }
    return 0;
}
