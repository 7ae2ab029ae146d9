#pragma once
// One titled section of the privacy policy; paragraphs in the body are separated by two
// line feeds.

#include <QString>

namespace kelvra {

struct KelvraLegalSection {
    QString title;
    QString body;

    bool operator==(const KelvraLegalSection& other) const = default;
};

} // namespace kelvra
