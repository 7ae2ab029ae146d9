// The inflate step of a received QR stream, with its cap: any bytes inflate to at most the
// cap or to nothing, and what inflates deflates and inflates back to itself.
//
// Input: two bytes choose the cap (up to 64 KiB, so the fuzzer meets it often), the rest is
// the compressed stream.

#include "ApplicationLibrary/qr/ZlibCodec.h"
#include "fuzz/FuzzSupport.h"

using namespace kelvra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const qsizetype cap = qsizetype(data[0]) << 8 | data[1];
    const QByteArrayView compressed = fuzz::bytes(data + 2, size - 2);
    const std::optional<QByteArray> inflated = ZlibCodec::inflate(compressed, cap);
    if (!inflated) {
        return 0;
    }
    KELVRA_FUZZ_REQUIRE(inflated->size() <= cap, QStringLiteral("%1 bytes past a cap of %2").arg(inflated->size()).arg(cap));
    const std::optional<QByteArray> deflated = ZlibCodec::deflate(*inflated);
    KELVRA_FUZZ_REQUIRE(deflated.has_value(), fuzz::shown(compressed.toByteArray()));
    KELVRA_FUZZ_REQUIRE(ZlibCodec::inflate(*deflated, cap) == inflated, fuzz::shown(compressed.toByteArray()));
    return 0;
}
