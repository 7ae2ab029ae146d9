#pragma once
// A set of terminal debug-log categories, held as a 16-bit flag word; every value is a
// valid set.

#include <QtGlobal>

#include <initializer_list>
#include <optional>
#include <utility>

namespace kelvra {

class TerminalDebugCategory {
public:
    static const TerminalDebugCategory lifecycle;
    static const TerminalDebugCategory metrics;
    static const TerminalDebugCategory input;
    static const TerminalDebugCategory output;
    static const TerminalDebugCategory ime;
    static const TerminalDebugCategory actions;
    static const TerminalDebugCategory render;
    // Every category except `render`, whose lines come several times per frame.
    static const TerminalDebugCategory standard;
    static const TerminalDebugCategory all;

    constexpr TerminalDebugCategory() = default;
    constexpr explicit TerminalDebugCategory(quint16 rawValue) : m_rawValue(rawValue) { }
    // The union of the list; the empty set for an empty list.
    constexpr TerminalDebugCategory(std::initializer_list<TerminalDebugCategory> members)
    {
        for (const TerminalDebugCategory member : members) {
            m_rawValue |= member.m_rawValue;
        }
    }

    constexpr quint16 rawValue() const { return m_rawValue; }
    constexpr bool isEmpty() const { return m_rawValue == 0; }
    constexpr bool contains(TerminalDebugCategory member) const { return (m_rawValue & member.m_rawValue) == member.m_rawValue; }
    constexpr bool isSubset(TerminalDebugCategory other) const { return (m_rawValue & ~other.m_rawValue) == 0; }
    constexpr bool isSuperset(TerminalDebugCategory other) const { return other.isSubset(*this); }
    constexpr bool isDisjoint(TerminalDebugCategory other) const { return (m_rawValue & other.m_rawValue) == 0; }

    constexpr TerminalDebugCategory united(TerminalDebugCategory other) const { return TerminalDebugCategory(m_rawValue | other.m_rawValue); }
    constexpr TerminalDebugCategory intersection(TerminalDebugCategory other) const { return TerminalDebugCategory(m_rawValue & other.m_rawValue); }
    constexpr TerminalDebugCategory symmetricDifference(TerminalDebugCategory other) const { return TerminalDebugCategory(m_rawValue ^ other.m_rawValue); }
    constexpr TerminalDebugCategory subtracting(TerminalDebugCategory other) const { return TerminalDebugCategory(m_rawValue & ~other.m_rawValue); }

    // Adds `member`; tells whether it was new, and gives the member as now held.
    std::pair<bool, TerminalDebugCategory> insert(TerminalDebugCategory member);
    // Removes `member`; gives what was removed, or nothing when none of it was held.
    std::optional<TerminalDebugCategory> remove(TerminalDebugCategory member);
    // Adds `member`; gives the part of it that was held before, or nothing.
    std::optional<TerminalDebugCategory> update(TerminalDebugCategory member);

    friend constexpr bool operator==(TerminalDebugCategory, TerminalDebugCategory) = default;

private:
    quint16 m_rawValue = 0;
};

inline constexpr TerminalDebugCategory TerminalDebugCategory::lifecycle { 1 };
inline constexpr TerminalDebugCategory TerminalDebugCategory::metrics { 2 };
inline constexpr TerminalDebugCategory TerminalDebugCategory::input { 4 };
inline constexpr TerminalDebugCategory TerminalDebugCategory::output { 8 };
inline constexpr TerminalDebugCategory TerminalDebugCategory::ime { 16 };
inline constexpr TerminalDebugCategory TerminalDebugCategory::actions { 32 };
inline constexpr TerminalDebugCategory TerminalDebugCategory::render { 64 };
inline constexpr TerminalDebugCategory TerminalDebugCategory::standard { 63 };
inline constexpr TerminalDebugCategory TerminalDebugCategory::all { 127 };

} // namespace kelvra
