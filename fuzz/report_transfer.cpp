// A message of a report transfer, as the other party sends it: any bytes have a type or none,
// a report announcement reads as a manifest or is refused with the coder's error, a manifest
// is written again and reads back the same, and a file name it carries becomes a name in a
// folder only when it is one plain name.

#include "Library/storage/CompactBinaryCoder.h"
#include "Library/storage/CompactBinaryError.h"
#include "Library/storage/ReportTransferMessage.h"
#include "fuzz/FuzzSupport.h"

#include <cmath>

using namespace kelvra;

namespace {

// Equal, with a time stamp that is not a number equal to another such (the coder carries
// it as it is; the receiver's date checks deal with it).
bool sameManifest(ReportTransferManifest a, ReportTransferManifest b)
{
    if (std::isnan(a.timestamp) && std::isnan(b.timestamp)) {
        a.timestamp = b.timestamp = 0;
    }
    return a == b;
}

void checkFileName(const ReportTransferManifestFile& file)
{
    const std::optional<QString> name = file.checkedFileName();
    if (!name) {
        return;
    }
    KELVRA_FUZZ_REQUIRE(*name == file.name && !name->isEmpty() && *name != QLatin1String(".") && *name != QLatin1String(".."),
        fuzz::shown(file.name));
    for (const QChar c : *name) {
        KELVRA_FUZZ_REQUIRE(c != QLatin1Char('/') && c != QLatin1Char('\\') && c.category() != QChar::Other_Control, fuzz::shown(file.name));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView message = fuzz::bytes(data, size);
    const std::optional<ReportTransferMessageType> type = ReportTransferMessage::decodeMessageType(message);
    KELVRA_FUZZ_REQUIRE(type.has_value() == (size > 0 && data[0] < 4), fuzz::shown(message.toByteArray()));
    ReportTransferMessage::decodeErrorText(message);

    // The record coder itself, on the whole input: what decodes encodes to bytes that decode
    // and encode to the same bytes again.
    try {
        const QByteArray encoded = CompactBinaryCoder::encode(CompactBinaryCoder::decode(message));
        KELVRA_FUZZ_REQUIRE(CompactBinaryCoder::encode(CompactBinaryCoder::decode(encoded)) == encoded, fuzz::shown(message.toByteArray()));
    } catch (const CompactBinaryError&) {
    }

    if (type != ReportTransferMessageType::report) {
        return 0;
    }
    ReportTransferManifest manifest;
    try {
        manifest = ReportTransferMessage::decodeManifest(message);
    } catch (const CompactBinaryError&) {
        return 0;
    }
    for (const ReportTransferManifestFile& file : manifest.files) {
        checkFileName(file);
    }
    ReportTransferManifest again;
    try {
        again = ReportTransferMessage::decodeManifest(ReportTransferMessage::encodeReportMessage(manifest));
    } catch (const CompactBinaryError& error) {
        fuzz::fail("a manifest that was read reads again once written", error.description() + QLatin1Char('\n') + fuzz::shown(message.toByteArray()));
    }
    KELVRA_FUZZ_REQUIRE(sameManifest(again, manifest), fuzz::shown(message.toByteArray()));
    return 0;
}
