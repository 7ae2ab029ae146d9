#pragma once
// The set-up gate's texts in the four languages that have their own set (English, Russian,
// Chinese for both scripts, Japanese); every other language reads English.

#include "ApplicationLibrary/localization/KelvraLanguage.h"

#include <QString>

namespace kelvra {

struct KelvraSystemSetupStrings {
    QString title;
    QString awaiting;
    QString notInApplications;
    QString reboot;
    // Followed by one ASCII blank and the failure's description.
    QString failedPrefix;
    QString waiting;
    QString openSettings;
    QString showInFinder;
    QString requestAgain;
    QString helperEnabled;
    QString helperNeeded;
    // This build has no root helper at all.
    QString helperUnavailable;
    // The desktop has no network settings program to open.
    QString settingsUnavailable;

    static KelvraSystemSetupStrings forLanguage(KelvraLanguage language);

    bool operator==(const KelvraSystemSetupStrings& other) const = default;
};

} // namespace kelvra
