#pragma once
// Names a carrier of report transfers may use; nothing in this program reads them.

#include <QString>

namespace kelvra::ReportTransferService {

inline const QString serviceName = QStringLiteral("rozi-rud:report-transfer");
inline constexpr int sizeConstant = 65536;

} // namespace kelvra::ReportTransferService
