#pragma once
// How a log text view gets from the lines it shows to a new list: nothing, everything again,
// or the lines after `startIndex` appended once `trimCount` lines are gone from the front.

namespace kelvra {

struct LogUpdatePlan {
    enum class Kind { unchanged, rebuild, incremental };

    Kind kind = Kind::unchanged;
    int startIndex = 0;
    int trimCount = 0;

    static LogUpdatePlan unchanged() { return {}; }
    static LogUpdatePlan rebuild() { return {Kind::rebuild, 0, 0}; }
    static LogUpdatePlan incremental(int startIndex, int trimCount) { return {Kind::incremental, startIndex, trimCount}; }

    bool operator==(const LogUpdatePlan&) const = default;
};

} // namespace kelvra
