/*
 * Builds the complete text table for a language, either from a whole table or by laying 23
 * override texts over the English one. Japanese combines both ways: overrides first, then its own
 * function for further fields. The override lists and the Japanese table are built once, on first
 * use, and kept; the other overlaid tables are put together on each call.
 */
#include "ApplicationLibrary/localization/KelvraStringCatalog.h"

#include "ApplicationLibrary/localization/KelvraStringTables.h"

namespace kelvra {

namespace {

// A position that names two fields fills both.
void layOver(KelvraStrings& s, const QStringList& t)
{
    // The indexes are the positions of the lists in KelvraStringOverrides.cpp and must change
    // together with them. The caller has to make sure that `t` holds 23 texts, as nothing is
    // checked here.
    s.connect = t[0];
    s.disconnect = t[1];
    s.connecting = t[2];
    s.disconnecting = t[3];
    s.connected = t[4];
    s.notConnected = t[5];
    s.menuAccount = s.accountTitle = t[6];
    s.menuRegion = s.region.title = t[7];
    s.menuAppFilter = s.appFilter.title = t[8];
    s.menuPrivacy = t[9];
    s.menuSupport = s.support.title = t[10];
    s.menuAbout = t[11];
    s.menuLanguage = t[12];
    s.languagePickerTitle = t[13];
    s.auth.signIn = t[14];
    s.auth.signOut = t[15];
    s.auth.deleteAccount = t[16];
    s.region.recheck = t[17];
    s.region.excellent = t[18];
    s.region.good = t[19];
    s.region.medium = t[20];
    s.region.slow = t[21];
    s.region.unavailableQuality = t[22];
}

const KelvraStrings& japaneseStrings()
{
    // A function-local static is initialised once even when several threads arrive together, and
    // the reference stays valid until the program ends.
    static const KelvraStrings table = KelvraStringTables::japanese(
        KelvraStringCatalog::applyOverrides(KelvraLanguage::ja, KelvraStringTables::english()));
    return table;
}

} // namespace

KelvraStrings KelvraStringCatalog::strings(KelvraLanguage language)
{
    switch (language.value()) {
    case KelvraLanguage::en:
        return KelvraStringTables::english();
    case KelvraLanguage::ru:
        return KelvraStringTables::russian();
    case KelvraLanguage::zh:
    case KelvraLanguage::zhHant:
        return KelvraStringTables::chinese();
    case KelvraLanguage::ja:
        return japaneseStrings();
    default:
        // Reached by the 30 languages without a case above; one with no override list would show
        // the English table.
        return applyOverrides(language, KelvraStringTables::english());
    }
}

KelvraStrings KelvraStringCatalog::applyOverrides(KelvraLanguage language, const KelvraStrings& base)
{
    return applyOverrides(language, base, overrides());
}

KelvraStrings KelvraStringCatalog::applyOverrides(KelvraLanguage language, const KelvraStrings& base,
                                                  const OverrideLists& lists)
{
    const auto entry = lists.constFind(language);
    // The size test protects the fixed indexes in layOver: a list of 22 texts is ignored as a
    // whole, not applied in part.
    if (entry == lists.constEnd() || entry->size() != overridePositions) {
        return base;
    }
    KelvraStrings result = base;
    layOver(result, *entry);
    return result;
}

const KelvraStringCatalog::OverrideLists& KelvraStringCatalog::overrides()
{
    static const OverrideLists lists = KelvraStringTables::overrideLists();
    return lists;
}

} // namespace kelvra
