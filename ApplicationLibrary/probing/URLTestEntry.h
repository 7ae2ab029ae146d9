#pragma once
// One server profile handed to a temporary URL-test engine: the profile, its parsed VLESS
// link and the engine tag of its outbound (unique within one engine).

#include "ApplicationLibrary/catalog/KelvraServerProfile.h"
#include "ApplicationLibrary/catalog/ParsedVlessUri.h"

#include <QString>

namespace kelvra {

struct URLTestEntry {
    KelvraServerProfile profile;
    ParsedVlessUri parsed;
    QString tag;

    bool operator==(const URLTestEntry&) const = default;
};

} // namespace kelvra
