#pragma once
// Texts of the support and diagnostics screens and the labels of the system-information
// lines, for one interface language. Built only by KelvraStringCatalog.

#include <QString>

namespace kelvra {

struct KelvraSupportStrings {
    QString title;
    QString intro;
    QString emailLabel;
    QString diagnosticsDescription;
    QString contactLabel;
    QString diagnosticsTitle;
    QString systemInfo;
    QString appVersion;
    QString packageName;
    QString deviceModel;
    QString deviceBrand;
    QString osVersion;
    QString abi;
    QString processName;
    QString language;
    QString timezone;
    QString batterySaver;
    QString network;
    QString vpnPermission;
    QString installId;
    QString region;
    QString authState;
    QString signedInYes;
    QString signedInNo;
    QString yes;
    QString no;
    QString unknown;
    QString granted;
    QString notGranted;
    QString appLogs;
    QString copy;
    // The toast after Copy.
    QString copied;
    QString clear;
    QString refresh;

    bool operator==(const KelvraSupportStrings&) const = default;
};

} // namespace kelvra
