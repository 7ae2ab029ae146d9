#pragma once
// What a wait for URL-test delays delivers for one expected tag: the delay when one was
// recorded, else the reason the wait ended without one ("cancelled" or "timeout").

#include <QString>

#include <optional>

namespace kelvra {

struct URLTestOutcome {
    std::optional<qint32> delay;
    std::optional<QString> reason;

    static URLTestOutcome measured(qint32 milliseconds) { return { milliseconds, std::nullopt }; }
    static URLTestOutcome unmeasured(QString why) { return { std::nullopt, std::move(why) }; }

    bool operator==(const URLTestOutcome&) const = default;
};

} // namespace kelvra
