// The payload container of an animated QR stream: length-prefixed parts and the file with
// its JSON header. Any bytes are read or refused with the container's error; parts read
// are packed back into the same bytes, and a file read is written back with its header
// and read again unchanged.

#include "ApplicationLibrary/qr/BinaryMeta.h"
#include "ApplicationLibrary/qr/MetaError.h"
#include "fuzz/FuzzSupport.h"

using namespace kelvra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView payload = fuzz::bytes(data, size);
    try {
        const QList<QByteArray> parts = BinaryMeta::unpackParts(payload);
        KELVRA_FUZZ_REQUIRE(BinaryMeta::packParts(parts) == payload, fuzz::shown(payload.toByteArray()));
    } catch (const MetaError&) {
        return 0;
    }
    BinaryMeta::FileWithMeta file;
    try {
        file = BinaryMeta::readFileHeaderMeta(payload);
    } catch (const MetaError&) {
        return 0;
    }
    const QByteArray written = BinaryMeta::appendFileHeaderMeta(file.file, file.filename, file.contentType);
    const BinaryMeta::FileWithMeta again = BinaryMeta::readFileHeaderMeta(written);
    KELVRA_FUZZ_REQUIRE(again.file == file.file && again.filename == file.filename && again.contentType == file.contentType,
        QStringLiteral("read %1\nwrote %2").arg(fuzz::shown(payload.toByteArray()), fuzz::shown(written)));
    return 0;
}
