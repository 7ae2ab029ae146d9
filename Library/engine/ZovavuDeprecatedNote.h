#pragma once
// A note of the engine about an option of the running configuration that a later engine
// drops, with the address of the page that says what to use instead (may be empty).

#include <QString>

namespace kelvra {

struct ZovavuDeprecatedNote {
    QString message;
    QString migrationLink;

    bool operator==(const ZovavuDeprecatedNote&) const = default;
};

} // namespace kelvra
