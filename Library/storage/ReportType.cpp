/*
 * Maps the two report kinds to their texts and back; both functions must use the same spellings or
 * a written manifest cannot be read.
 */
#include "Library/storage/ReportType.h"

namespace kelvra {

QString rawValue(ReportType type)
{
    return type == ReportType::crash ? QStringLiteral("crash") : QStringLiteral("oom");
}

std::optional<ReportType> reportType(const QString& raw)
{
    if (raw == QLatin1String("crash")) {
        return ReportType::crash;
    }
    if (raw == QLatin1String("oom")) {
        return ReportType::oom;
    }
    return std::nullopt;
}

} // namespace kelvra
