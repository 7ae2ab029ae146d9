#pragma once
// The devices screen's own texts in four languages: Russian for ru, the simplified Chinese
// texts for both Chinese languages, Japanese for ja, English for every other language.

#include "ApplicationLibrary/localization/KelvraLanguage.h"

#include <QString>

namespace kelvra {

struct KelvraDeviceLabels {
    QString title;
    // The sentence at the top of the list, which names the account's real device limit.
    QString description;
    QString occupied;
    QString available;
    QString limit;
    QString current;
    QString lastActive;
    QString version;
    QString disconnect;
    QString disconnectTitle;
    QString disconnectMessage;
    QString disconnectFailed;
    QString refresh;
    QString loadFailed;
    QString empty;

    // `deviceLimit` is the account's limit as the service last told it.
    explicit KelvraDeviceLabels(KelvraLanguage language, qint64 deviceLimit = 3);

    // "Up to N devices …" in `language`, with the noun in the form the number asks for.
    static QString descriptionText(KelvraLanguage language, qint64 deviceLimit);

    bool operator==(const KelvraDeviceLabels&) const = default;
};

} // namespace kelvra
