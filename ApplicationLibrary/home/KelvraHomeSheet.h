#pragma once
// The sheets the home screen presents over itself, each shown while its flag is set.

#include <QObject>

#include <array>

namespace kelvra {

namespace KelvraHomeSheetType {
Q_NAMESPACE

// In the order the home attaches them.
enum class KelvraHomeSheet {
    account,
    devices,
    auth,
    region,
    support,
    appFilter,
    macAppFilter,
    diagnostics,
    about,
    privacy,
    licenses,
    language,
    vpnDisclosure,
};
Q_ENUM_NS(KelvraHomeSheet)

} // namespace KelvraHomeSheetType

using KelvraHomeSheetType::KelvraHomeSheet;

inline constexpr std::array allHomeSheets { KelvraHomeSheet::account, KelvraHomeSheet::devices, KelvraHomeSheet::auth,
    KelvraHomeSheet::region, KelvraHomeSheet::support, KelvraHomeSheet::appFilter, KelvraHomeSheet::macAppFilter,
    KelvraHomeSheet::diagnostics, KelvraHomeSheet::about, KelvraHomeSheet::privacy, KelvraHomeSheet::licenses,
    KelvraHomeSheet::language, KelvraHomeSheet::vpnDisclosure };

// Whether the sheet pauses the visible-status refresh while it shows: every sheet but the
// VPN disclosure does.
constexpr bool pausesRefresh(KelvraHomeSheet sheet) { return sheet != KelvraHomeSheet::vpnDisclosure; }

} // namespace kelvra
