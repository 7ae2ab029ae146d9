#pragma once
// The minimum size of a platform sheet's content, in logical pixels.

#include <QSize>

namespace kelvra {

struct PlatformSheetSize {
    qreal minWidth = 0;
    qreal minHeight = 0;

    static constexpr PlatformSheetSize standard() { return {500, 400}; }
    static constexpr PlatformSheetSize compact() { return {400, 300}; }

    QSize minimumSize() const { return {qRound(minWidth), qRound(minHeight)}; }

    bool operator==(const PlatformSheetSize&) const = default;
};

} // namespace kelvra
