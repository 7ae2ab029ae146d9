#pragma once
// The two kinds of engine report: a crash report and a memory (out-of-memory) report. The raw
// texts travel in report-transfer manifests and name nothing else.

#include <QMetaType>
#include <QObject>
#include <QString>

#include <optional>

namespace kelvra {

namespace ReportTypeEnum {
Q_NAMESPACE

enum class ReportType {
    crash,
    oom,
};
Q_ENUM_NS(ReportType)

} // namespace ReportTypeEnum

using ReportTypeEnum::ReportType;

// "crash" or "oom".
QString rawValue(ReportType type);
// The type of a raw text; none for any other text (case matters).
std::optional<ReportType> reportType(const QString& raw);

} // namespace kelvra
