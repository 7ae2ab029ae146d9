/*
 * Maps the daemon's state word to a kind by exact match against a fixed table. A word outside the
 * table, or an empty one, leaves the kind at its default, unknown, while the text is still kept
 * for display.
 */
#include "Library/engine/ZovavuTailscaleBackendState.h"

#include <array>
#include <utility>

namespace kelvra {

ZovavuTailscaleBackendState ZovavuTailscaleBackendState::fromText(QString text)
{
    using enum Kind;
    static constexpr std::array<std::pair<const char*, Kind>, 7> kWords { {
        { "NoState", noState },
        { "InUseOtherUser", inUseOtherUser },
        { "NeedsLogin", needsLogin },
        { "NeedsMachineAuth", needsMachineAuth },
        { "Stopped", stopped },
        { "Starting", starting },
        { "Running", running },
    } };
    ZovavuTailscaleBackendState state;
    for (const auto& [word, kind] : kWords) {
        if (text == QLatin1String(word)) {
            state.m_kind = kind;
        }
    }
    state.m_text = std::move(text);
    return state;
}

} // namespace kelvra
