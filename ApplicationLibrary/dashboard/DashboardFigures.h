#pragma once
// The texts of the live cards, from an engine's latest status message: the engine's
// formatters, counts in plain decimal, "..." where there is nothing to show, and the
// fixed sample figures of screenshot mode.

#include "Library/engine/ZovavuStatusMessage.h"

#include <QString>

#include <optional>

namespace kelvra::DashboardFigures {

inline const QString noData = QStringLiteral("...");

QString memory(const std::optional<ZovavuStatusMessage>& status);
QString goroutines(const std::optional<ZovavuStatusMessage>& status);
QString inbound(const std::optional<ZovavuStatusMessage>& status);
QString outbound(const std::optional<ZovavuStatusMessage>& status);
QString uploadSpeed(const std::optional<ZovavuStatusMessage>& status);
QString uploadTotal(const std::optional<ZovavuStatusMessage>& status);
QString downloadSpeed(const std::optional<ZovavuStatusMessage>& status);
QString downloadTotal(const std::optional<ZovavuStatusMessage>& status);

} // namespace kelvra::DashboardFigures
