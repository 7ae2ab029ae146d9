#pragma once
// Starting the tunnel service with the alert to show when it fails: a missing file-access
// permission of the tunnel host (domain "Library.FullDiskAccessPermissionRequired") gets
// an alert of its own whose "Authorize" opens the desktop's privacy settings; any other
// failure is "start service". Never throws.

#include "Library/core/AlertState.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <optional>

namespace kelvra {

class ExtensionProfile;

inline const QString fullDiskAccessErrorDomain = QStringLiteral("Library.FullDiskAccessPermissionRequired");

QCoro::Task<std::optional<AlertState>> startServiceReportingFailure(ExtensionProfile* profile);
// The alert of a failed start.
AlertState startFailureAlert(std::exception_ptr error);
// Opens the desktop's privacy settings; false when this desktop has none to open (the user
// is then told so).
bool openFullDiskAccessSettings();

} // namespace kelvra
