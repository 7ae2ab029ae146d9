/*
 * Pins down the byte form of report transfer messages: one type byte, then an error text, a
 * manifest record or nothing. Messages are built with the encoder or spelled out byte by byte,
 * then fed to the decoders, which must give back the exact value or throw CompactBinaryError. One
 * sample manifest serves both the round trip and, changed in one place per case, the refusals. The
 * last test covers the step after decoding, where a file name from a manifest is checked before it
 * is used.
 */
#include "Library/storage/CompactBinaryCoder.h"
#include "Library/storage/CompactBinaryError.h"
#include "Library/storage/ReportTransferMessage.h"

#include <gtest/gtest.h>

using namespace kelvra;

namespace {

// Takes ints so that values above 0x7F can be listed without a narrowing error; the cast keeps one
// byte of each.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (const int value : values) {
        result.append(char(value));
    }
    return result;
}

ReportTransferManifest sampleManifest()
{
    ReportTransferManifest manifest;
    manifest.reportType = ReportType::oom;
    // A quarter has an exact binary form, so the round trip can be compared with plain equality.
    manifest.timestamp = 1765000000.25;
    // Not the sum of the sizes: the codec keeps what the sender wrote.
    manifest.totalBytes = 7;
    // These sizes add up to 4264, so a codec that computed the total itself would not give back 7.
    manifest.files = { { QStringLiteral("metadata.json"), 120 }, { QStringLiteral("configuration.json"), 4096 },
                       { QStringLiteral("memory.txt"), 48 } };
    return manifest;
}

} // namespace

TEST(ReportTransferMessage, MessagesOfEachKind)
{
    struct Case {
        const char* name;
        QByteArray message;
        // Empty when the first byte names no known type, or when there is no first byte.
        std::optional<ReportTransferMessageType> type;
        bool manifestDecodes;
        // Checked for every row, whatever its type: decodeErrorText reads the bytes after the
        // first one without looking at the type, so an ack followed by 0x41 yields "A".
        QString errorText;
    };
    // An empty text stays empty, while bytes that are not valid UTF-8 give the fixed text "Unknown
    // error" in place of a partly decoded one.
    const Case cases[] = {
        { "empty error text", ReportTransferMessage::encodeErrorMessage(QString()), ReportTransferMessageType::error, false, QString() },
        { "error text", ReportTransferMessage::encodeErrorMessage(QStringLiteral("Disk full — 満杯")), ReportTransferMessageType::error,
          false, QStringLiteral("Disk full — 満杯") },
        { "complete", ReportTransferMessage::encodeCompleteMessage(), ReportTransferMessageType::complete, false, QString() },
        { "ack", ReportTransferMessage::encodeAckMessage(), ReportTransferMessageType::ack, false, QString() },
        { "ack with trailing bytes", bytes({ 0x03, 0x41 }), ReportTransferMessageType::ack, false, QStringLiteral("A") },
        { "type byte 4", bytes({ 0x04 }), std::nullopt, false, QString() },
        { "type byte 255", bytes({ 0xFF }), std::nullopt, false, QString() },
        { "nothing at all", QByteArray(), std::nullopt, false, QString() },
        { "invalid UTF-8", bytes({ 0x00, 0xC3, 0x28 }), ReportTransferMessageType::error, false, QStringLiteral("Unknown error") },
        { "surrogate in UTF-8", bytes({ 0x00, 0xED, 0xA0, 0x80 }), ReportTransferMessageType::error, false, QStringLiteral("Unknown error") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReportTransferMessage::decodeMessageType(c.message), c.type);
        EXPECT_EQ(ReportTransferMessage::decodeErrorText(c.message), c.errorText);
        // No row here carries a manifest, so decodeManifest has to throw for each of them, the
        // empty message included.
        if (!c.manifestDecodes) {
            EXPECT_THROW(ReportTransferMessage::decodeManifest(c.message), CompactBinaryError);
        }
    }
    // Round trips alone would still pass if both sides changed a type value together; comparing
    // whole messages fixes the values 0, 2 and 3 and shows that nothing follows them.
    EXPECT_EQ(ReportTransferMessage::encodeErrorMessage(QString()), bytes({ 0x00 }));
    EXPECT_EQ(ReportTransferMessage::encodeCompleteMessage(), bytes({ 0x02 }));
    EXPECT_EQ(ReportTransferMessage::encodeAckMessage(), bytes({ 0x03 }));
}

TEST(ReportTransferMessage, ManifestRoundTripsWithItsFilesInOrder)
{
    const ReportTransferManifest manifest = sampleManifest();
    const QByteArray message = ReportTransferMessage::encodeReportMessage(manifest);
    // Stops the test here on an empty message, as the next line reads its first byte.
    ASSERT_FALSE(message.isEmpty());
    EXPECT_EQ(message[0], char(0x01));
    EXPECT_EQ(ReportTransferMessage::decodeMessageType(message), ReportTransferMessageType::report);
    EXPECT_EQ(ReportTransferMessage::decodeManifest(message), manifest);

    // The keys travel in field order, as text keys.
    const auto record = CompactBinaryCoder::decode(QByteArrayView(message).sliced(1));
    std::vector<std::string> keys;
    for (const auto& item : record.items()) {
        keys.push_back(item.key());
    }
    // Sorted by name, "files" would come first, so this fails if either side loses the field
    // order.
    EXPECT_EQ(keys, (std::vector<std::string> { "reportType", "timestamp", "totalBytes", "files" }));
}

TEST(ReportTransferMessage, RejectsRecordsThatAreNotManifests)
{
    // Puts the report type byte before any record, so each case is refused for its record and not
    // for its type.
    const auto withRecord = [](nlohmann::ordered_json record) {
        return QByteArray(1, char(0x01)) + CompactBinaryCoder::encode(record);
    };
    // The altered copies below each differ from this valid record in one field, which ties a
    // refusal to that field.
    nlohmann::ordered_json good = sampleManifest().toRecord();
    struct Case {
        const char* name;
        QByteArray message;
    };
    auto wrongType = good;
    wrongType["reportType"] = "panic";
    auto missingFiles = good;
    missingFiles.erase("files");
    auto textSize = good;
    textSize["files"][0]["size"] = "120";
    auto negativeTotal = good;
    negativeTotal["totalBytes"] = -1;
    auto integerTimestamp = good;
    // Stored as a JSON integer, not as 12.0; the decoder must not convert between the two kinds.
    integerTimestamp["timestamp"] = 12;
    const QByteArray whole = withRecord(good);
    // The decoder has to use up its input exactly: three bytes fewer or one zero byte more than
    // the valid message is an error.
    const Case cases[] = {
        { "report type other than crash and oom", withRecord(wrongType) },
        { "missing files", withRecord(missingFiles) },
        { "size as text", withRecord(textSize) },
        { "negative total", withRecord(negativeTotal) },
        { "integer time stamp", withRecord(integerTimestamp) },
        { "not a record", withRecord(nlohmann::ordered_json::array({ 1, 2 })) },
        { "truncated", whole.left(whole.size() - 3) },
        { "trailing bytes", whole + bytes({ 0x00 }) },
        // Headers that claim far more than the input holds: 2^40 files, a 4 GiB name, a
        // map of 2^32 pairs. Decoding must refuse them before reserving anything.
        { "2^40 files", bytes({ 0x01, 0xA1, 0x65, 'f', 'i', 'l', 'e', 's', 0x9B, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00 }) },
        { "4 GiB name", bytes({ 0x01, 0xA1, 0x64, 'n', 'a', 'm', 'e', 0x7A, 0xFF, 0xFF, 0xFF, 0xFF, 'a' }) },
        { "2^32 pairs", bytes({ 0x01, 0xBA, 0xFF, 0xFF, 0xFF, 0xFF, 0x00 }) },
        { "indefinite array", bytes({ 0x01, 0x9F, 0x01, 0xFF }) },
        { "tag", bytes({ 0x01, 0xC1, 0x01 }) },
        { "deep nesting", QByteArray(1, char(0x01)) + QByteArray(200, char(0x81)) + bytes({ 0x01 }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(ReportTransferMessage::decodeManifest(c.message), CompactBinaryError);
    }
}

TEST(ReportTransferMessage, FileNamesBecomePathsOnlyWhenPlain)
{
    struct Case {
        QString name;
        bool accepted;
    };
    // Spaces and letters outside ASCII are fine in a plain name. Refused are the empty name, the
    // two dot names, both kinds of slash, and control characters including NUL.
    const Case cases[] = {
        { QStringLiteral("engine.log"), true },
        { QStringLiteral("журнал отчёта.txt"), true },
        { QString(), false },
        { QStringLiteral("."), false },
        { QStringLiteral(".."), false },
        { QStringLiteral("../etc/passwd"), false },
        { QStringLiteral("logs/a.log"), false },
        { QStringLiteral("a\\b"), false },
        { QStringLiteral("a") + QChar(0) + QStringLiteral("b"), false },
        { QStringLiteral("line\nbreak"), false },
        { QStringLiteral("bell\x07"), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Only the name decides the outcome, so the size is the same for every row.
        const ReportTransferManifestFile file { c.name, 1 };
        EXPECT_EQ(file.checkedFileName().has_value(), c.accepted);
    }
}
