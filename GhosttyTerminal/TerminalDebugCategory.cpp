/*
 * Changes a category set in place by bitwise operations, and tells the caller how the argument
 * overlapped the set.
 */
#include "GhosttyTerminal/TerminalDebugCategory.h"

namespace kelvra {

std::pair<bool, TerminalDebugCategory> TerminalDebugCategory::insert(TerminalDebugCategory member)
{
    // A partly held member counts as new: inserting 6 into 3 gives true and 6, and leaves 7.
    if (contains(member)) {
        return { false, intersection(member) };
    }
    m_rawValue |= member.m_rawValue;
    return { true, member };
}

std::optional<TerminalDebugCategory> TerminalDebugCategory::remove(TerminalDebugCategory member)
{
    // Taken before the bits are cleared.
    const TerminalDebugCategory removed = intersection(member);
    m_rawValue &= quint16(~member.m_rawValue);
    return removed.isEmpty() ? std::nullopt : std::optional(removed);
}

std::optional<TerminalDebugCategory> TerminalDebugCategory::update(TerminalDebugCategory member)
{
    const TerminalDebugCategory held = intersection(member);
    m_rawValue |= member.m_rawValue;
    return held.isEmpty() ? std::nullopt : std::optional(held);
}

} // namespace kelvra
