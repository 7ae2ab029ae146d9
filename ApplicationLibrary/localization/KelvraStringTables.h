#pragma once
// The text tables behind KelvraStringCatalog, one file per language so each stays small to
// compile. Used only by the catalog.

#include "ApplicationLibrary/localization/KelvraLanguage.h"
#include "ApplicationLibrary/localization/KelvraStrings.h"

#include <QHash>
#include <QStringList>

namespace kelvra::KelvraStringTables {

KelvraStrings english();
KelvraStrings russian();
KelvraStrings chinese();
// Fills every Japanese text that the Japanese override list does not carry.
KelvraStrings japanese(KelvraStrings withOverrides);
// One list of override texts per language that has no table of its own, and Japanese.
QHash<KelvraLanguage, QStringList> overrideLists();

// A constant UTF-8 text of a table.
inline QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace kelvra::KelvraStringTables
