#pragma once
// What a report announcement carries: the kind of report, its time stamp, the size of its
// files and each file's name and size, in the sender's order. The fields are taken as the
// sender wrote them: nothing checks that totalBytes is the sum of the sizes, so a receiver
// must not size anything by it, and a file name is a path component only once
// checkedFileName has accepted it.

#include "Library/storage/ReportType.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace kelvra {

struct ReportTransferManifestFile {
    QString name;
    std::uint64_t size = 0;

    // `name` when it can stand as one file name inside a receiver's folder: not empty, not
    // "." or "..", and without "/", "\", NUL or any other control character; none otherwise.
    std::optional<QString> checkedFileName() const;

    bool operator==(const ReportTransferManifestFile&) const = default;
};

struct ReportTransferManifest {
    ReportType reportType = ReportType::crash;
    // Seconds since 1970-01-01 UTC.
    double timestamp = 0;
    std::uint64_t totalBytes = 0;
    QList<ReportTransferManifestFile> files;

    // The keyed record, keys in field order: "reportType", "timestamp", "totalBytes",
    // "files" (each "name", "size").
    nlohmann::ordered_json toRecord() const;
    // Reads a keyed record; throws CompactBinaryError for a missing key or a value of the
    // wrong type (the time stamp must be a floating-point number, sizes unsigned integers,
    // the report type "crash" or "oom"). Keys beyond these are ignored.
    static ReportTransferManifest fromRecord(const nlohmann::ordered_json& record);

    bool operator==(const ReportTransferManifest&) const = default;
};

} // namespace kelvra
