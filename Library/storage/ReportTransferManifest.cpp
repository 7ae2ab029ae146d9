/*
 * Turns a report manifest into an ordered JSON record and back. Writing copies the fields as they
 * are; reading checks each field's presence and type through the helpers and throws at the first
 * mismatch, so a caller gets a complete manifest or none. The two directions must agree on keys
 * and number kinds.
 */
#include "Library/storage/ReportTransferManifest.h"

#include "Library/storage/CompactBinaryError.h"

#include <algorithm>

namespace kelvra {
namespace {

using Record = nlohmann::ordered_json;

// Throws rather than returning null, so callers can use the reference at once; it points into
// `record` and must not outlive it.
const Record& field(const Record& record, const char* key)
{
    const auto found = record.find(key);
    if (found == record.end()) {
        throw CompactBinaryError::missing(QString::fromLatin1(key));
    }
    return *found;
}

std::uint64_t unsignedField(const Record& record, const char* key)
{
    const Record& value = field(record, key);
    // A negative number, a fraction or a value held as a signed integer is refused here, so get()
    // has nothing to convert.
    if (!value.is_number_unsigned()) {
        throw CompactBinaryError::wrongType(QString::fromLatin1(key), QStringLiteral("an unsigned integer"));
    }
    return value.get<std::uint64_t>();
}

QString textField(const Record& record, const char* key)
{
    const Record& value = field(record, key);
    if (!value.is_string()) {
        throw CompactBinaryError::wrongType(QString::fromLatin1(key), QStringLiteral("a text"));
    }
    return QString::fromStdString(value.get_ref<const std::string&>());
}

void requireObject(const Record& record, const char* what)
{
    if (!record.is_object()) {
        throw CompactBinaryError::wrongType(QString::fromLatin1(what), QStringLiteral("a keyed record"));
    }
}

} // namespace

std::optional<QString> ReportTransferManifestFile::checkedFileName() const
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        return std::nullopt;
    }
    // Both separators are refused whatever the platform: "a/b" and "a\b" give none, while ".log"
    // passes.
    const bool unsafe = std::any_of(name.begin(), name.end(), [](QChar c) {
        return c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control;
    });
    if (unsafe) {
        return std::nullopt;
    }
    return name;
}

nlohmann::ordered_json ReportTransferManifest::toRecord() const
{
    Record fileRecords = Record::array();
    for (const ReportTransferManifestFile& file : files) {
        Record item = Record::object();
        item["name"] = file.name.toStdString();
        item["size"] = file.size;
        fileRecords.push_back(std::move(item));
    }
    Record record = Record::object();
    record["reportType"] = rawValue(reportType).toStdString();
    // A double is stored as a floating-point number even when it is whole, which is the kind
    // fromRecord demands.
    record["timestamp"] = timestamp;
    record["totalBytes"] = totalBytes;
    record["files"] = std::move(fileRecords);
    return record;
}

ReportTransferManifest ReportTransferManifest::fromRecord(const nlohmann::ordered_json& record)
{
    requireObject(record, "manifest");
    ReportTransferManifest manifest;
    const QString type = textField(record, "reportType");
    // The qualifier is needed: inside this class plain reportType is the data member, not the
    // function.
    const auto parsedType = kelvra::reportType(type);
    if (!parsedType) {
        throw CompactBinaryError::invalid(QStringLiteral("reportType"), type);
    }
    manifest.reportType = *parsedType;
    const Record& timestamp = field(record, "timestamp");
    if (!timestamp.is_number_float()) {
        throw CompactBinaryError::wrongType(QStringLiteral("timestamp"), QStringLiteral("a floating-point number"));
    }
    manifest.timestamp = timestamp.get<double>();
    manifest.totalBytes = unsignedField(record, "totalBytes");
    const Record& files = field(record, "files");
    if (!files.is_array()) {
        throw CompactBinaryError::wrongType(QStringLiteral("files"), QStringLiteral("a list"));
    }
    for (const Record& item : files) {
        requireObject(item, "files");
        // The braces read name before size, so an item lacking both is reported as missing "name".
        manifest.files.append({ textField(item, "name"), unsignedField(item, "size") });
    }
    return manifest;
}

} // namespace kelvra
