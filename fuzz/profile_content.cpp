// A profile file (".bpf") as a user opens or imports it: any bytes are read or refused with
// the reader's own error, and a profile that reads is written back and read again unchanged.
//
// Input: a whole file when it starts with the magic "KVPF"; any other input is taken as the
// record and packed here as a version 1 file, so the fuzzer reaches the record reader
// without having to find zlib streams itself.

#include "Library/storage/ProfileContentError.h"
#include "Library/storage/ZovavuProfileContent.h"
#include "fuzz/FuzzSupport.h"

#include <zlib.h>

using namespace kelvra;

namespace {

QByteArray fileOf(const QByteArray& input)
{
    if (input.startsWith("KVPF")) {
        return input;
    }
    uLongf size = compressBound(uLong(input.size()));
    QByteArray packed(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(input.constData()), uLong(input.size()), 1)
        != Z_OK) {
        fuzz::fail("the record packs", fuzz::shown(input));
    }
    packed.truncate(qsizetype(size));
    return QByteArrayLiteral("KVPF\x01") + packed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size).toByteArray();
    ZovavuProfileContent content;
    try {
        content = ZovavuProfileContent::from(fileOf(input));
    } catch (const ProfileContentError&) {
        return 0;
    }
    KELVRA_FUZZ_REQUIRE(!content.name.isEmpty(), fuzz::shown(input));
    KELVRA_FUZZ_REQUIRE(content.type != ProfileType::remote || content.remoteURL.has_value(), fuzz::shown(input));
    KELVRA_FUZZ_REQUIRE(content.autoUpdateInterval >= 0, fuzz::shown(input));
    ZovavuProfileContent again;
    try {
        again = ZovavuProfileContent::from(content.encode());
    } catch (const ProfileContentError& error) {
        fuzz::fail("a profile that was read reads again once written", error.description() + QLatin1Char('\n') + fuzz::shown(input));
    }
    KELVRA_FUZZ_REQUIRE(again == content, fuzz::shown(input));
    return 0;
}
