#pragma once
// Every text of the product screens for one interface language. The home screen gets one
// table from KelvraStringCatalog and hands the whole record to each screen it opens; a
// table is a plain value and never changes once built. No text holds a placeholder: a
// screen shows a field as it is and places numbers and names beside it.

#include "ApplicationLibrary/localization/KelvraAuthStrings.h"
#include "ApplicationLibrary/localization/KelvraRegionStrings.h"
#include "ApplicationLibrary/localization/KelvraSupportStrings.h"
#include "ApplicationLibrary/localization/KelvraAboutStrings.h"
#include "ApplicationLibrary/localization/KelvraAppFilterStrings.h"

#include <QString>

namespace kelvra {

struct KelvraStrings {
    QString connect;
    QString disconnect;
    QString connecting;
    QString disconnecting;
    QString connected;
    QString notConnected;
    QString checkingRegions;
    QString preparing;
    QString connectionError;
    QString menuAccount;
    QString menuRegion;
    QString menuAppFilter;
    QString menuLicense;
    QString menuSupport;
    QString menuPrivacy;
    QString menuAbout;
    QString menuLanguage;
    QString regionName;
    QString regionSubtitle;
    QString languagePickerTitle;
    QString languageRussian;
    QString languageEnglish;
    QString languageChinese;
    QString regionsLoading;
    QString profileNotReady;
    QString accountTitle;
    QString accountEmail;
    QString accountSignInPrompt;

    KelvraAuthStrings auth;
    KelvraRegionStrings region;
    KelvraSupportStrings support;
    KelvraAboutStrings about;
    KelvraAppFilterStrings appFilter;

    bool operator==(const KelvraStrings&) const = default;
};

} // namespace kelvra
