#pragma once
// Texts of the about screen, for one interface language. Built only by KelvraStringCatalog.

#include <QString>

namespace kelvra {

struct KelvraAboutStrings {
    QString description;
    QString versionLabel;
    QString supportLabel;
    QString licensesButton;
    QString licensesIntro;

    bool operator==(const KelvraAboutStrings&) const = default;
};

} // namespace kelvra
