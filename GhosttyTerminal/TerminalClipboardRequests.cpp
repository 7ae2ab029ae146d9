/*
 * Tracks clipboard reads from add until the host's answer and decides what that answer leads to.
 * For a known request, complete keeps the entry only when it returns confirm, so that the host can
 * call again with the same state and `confirmed` set; the other outcomes erase it.
 */
#include "GhosttyTerminal/TerminalClipboardRequests.h"

#include "GhosttyTerminal/TerminalKitTypes.h"

#include <algorithm>

namespace kelvra {

void* TerminalClipboardRequests::add(quint32 kind, char selector)
{
    // Only the int's address matters. It stays the same when the vector moves its entries, which
    // an entry's own address would not.
    m_requests.push_back({ kind, selector, std::make_unique<int>(0) });
    return m_requests.back().state.get();
}

void TerminalClipboardRequests::remove(void* state)
{
    std::erase_if(m_requests, [state](const Request& request) { return request.state.get() == state; });
}

bool TerminalClipboardRequests::needsConfirmation(const QString& text)
{
    // Tab and newline count too.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

TerminalClipboardRequests::Answer TerminalClipboardRequests::complete(
    void* state, const char* utf8, bool confirmed, bool canConfirm, quint32* requestKind)
{
    const auto found = std::find_if(
        m_requests.begin(), m_requests.end(), [state](const Request& request) { return request.state.get() == state; });
    if (found == m_requests.end()) {
        return {};
    }
    // Copied out because erasing the entry invalidates `found`.
    const quint32 kind = found->kind;
    const char selector = found->selector;
    if (!utf8) {
        m_requests.erase(found);
        return {};
    }
    const QString text = QString::fromUtf8(utf8);
    const bool programRead = kind == TerminalKitCode::clipboardRequestOsc52Read;
    if ((programRead || needsConfirmation(text)) && !confirmed) {
        if (!canConfirm) {
            m_requests.erase(found);
            return {};
        }
        if (requestKind) {
            *requestKind = kind;
        }
        return { Answer::Kind::confirm, text, {} };
    }
    m_requests.erase(found);
    if (programRead) {
        // Selector 'c' and text "hi" give ESC ]52;c;aGk= ESC \.
        return { Answer::Kind::reply, text, "\x1b]52;" + QByteArray(1, selector) + ';' + text.toUtf8().toBase64() + "\x1b\\" };
    }
    return { Answer::Kind::paste, text, {} };
}

} // namespace kelvra
