#pragma once
// One crash or memory report of the engine as the report screens see it: its folder below
// the report root and what its metadata and read marker say.

#include "Library/storage/ReportType.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QUrl>

#include <optional>

namespace kelvra {

struct EngineReport {
    ReportType type = ReportType::crash;
    // The folder's name; always a safe report id (ReportArchive::isSafeReportID).
    QString id;
    QDateTime date;
    bool isRead = false;
    // Where the report came from; none for this machine.
    std::optional<QString> origin;
    QUrl directory;

    bool operator==(const EngineReport&) const = default;
};

using CrashReport = EngineReport;
using OOMReport = EngineReport;

} // namespace kelvra

Q_DECLARE_METATYPE(kelvra::EngineReport)
