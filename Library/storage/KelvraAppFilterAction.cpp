#include "Library/storage/KelvraAppFilterAction.h"

namespace kelvra {
namespace {

constexpr std::array<std::pair<KelvraAppFilterAction, const char*>, 4> kRawValues { {
    { KelvraAppFilterAction::followRoutingMode, "followRoutingMode" },
    { KelvraAppFilterAction::vpn, "vpn" },
    { KelvraAppFilterAction::direct, "direct" },
    { KelvraAppFilterAction::block, "block" },
} };

} // namespace

QString rawValue(KelvraAppFilterAction action)
{
    for (const auto& [candidate, raw] : kRawValues) {
        if (candidate == action) {
            return QString::fromLatin1(raw);
        }
    }
    return {};
}

std::optional<KelvraAppFilterAction> appFilterActionFromRawValue(const QString& text)
{
    for (const auto& [candidate, raw] : kRawValues) {
        if (text == QLatin1String(raw)) {
            return candidate;
        }
    }
    return std::nullopt;
}

} // namespace kelvra
