#pragma once
// The pictograms of the menu drawer's rows, drawn by KelvraMenuItemIcon.

#include <QObject>

namespace kelvra {

namespace KelvraMenuGlyphKindType {
Q_NAMESPACE

enum class KelvraMenuGlyphKind { account, devices, region, apps, appFilter, privacy, support, about, language };
Q_ENUM_NS(KelvraMenuGlyphKind)

} // namespace KelvraMenuGlyphKindType

using KelvraMenuGlyphKindType::KelvraMenuGlyphKind;

} // namespace kelvra
