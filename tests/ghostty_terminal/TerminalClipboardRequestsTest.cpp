// Clipboard reads a terminal waits for, and which of them wait for the user.

#include "GhosttyTerminal/TerminalClipboardRequests.h"
#include "GhosttyTerminal/TerminalKitTypes.h"

#include <gtest/gtest.h>

using namespace kelvra;
using Kind = TerminalClipboardRequests::Answer::Kind;

namespace Code = TerminalKitCode;

// Each row first completes the request unconfirmed. Line breaks, tabs and the delete character
// make it ask, while plain, empty and non-ASCII text is pasted at once.
TEST(TerminalClipboardRequests, APasteThatCouldRunACommandWaitsForTheUser)
{
    const struct {
        const char* text;
        bool asks;
    } cases[] = {
        { "ls -la", false },
        { "two\nlines", true },
        { "tab\tinside", true },
        { "delete\x7f", true },
        { "", false },
        { "日本語", false },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.text);
        TerminalClipboardRequests requests;
        void* state = requests.add(Code::clipboardRequestPaste, 'c');
        // Starts at 99 so that the check after a confirm shows the call has filled in the kind of
        // the request.
        quint32 kind = 99;
        const TerminalClipboardRequests::Answer first = requests.complete(state, entry.text, false, true, &kind);
        if (!entry.asks) {
            EXPECT_EQ(first.kind, Kind::paste);
            EXPECT_EQ(first.text, QString::fromUtf8(entry.text));
            // A paste answered straight away also ends its request, so nothing is left waiting.
            EXPECT_TRUE(requests.isEmpty());
            continue;
        }
        EXPECT_EQ(first.kind, Kind::confirm);
        EXPECT_EQ(kind, Code::clipboardRequestPaste);
        // Asking does not use up the state: the same pointer is completed again, now marked as
        // confirmed. That second answer does end it, and a third gets none.
        const TerminalClipboardRequests::Answer confirmed = requests.complete(state, entry.text, true, true);
        EXPECT_EQ(confirmed.kind, Kind::paste);
        EXPECT_EQ(requests.complete(state, entry.text, true, true).kind, Kind::none) << "answered once";
    }
}

TEST(TerminalClipboardRequests, AProgramsReadAlwaysAsksAndIsAnsweredInBase64)
{
    TerminalClipboardRequests requests;
    void* state = requests.add(Code::clipboardRequestOsc52Read, 'p');
    EXPECT_EQ(requests.complete(state, "secret", false, true).kind, Kind::confirm);
    const TerminalClipboardRequests::Answer answer = requests.complete(state, "secret", true, true);
    EXPECT_EQ(answer.kind, Kind::reply);
    // The 'p' given when the request was added comes back in the reply, followed by "secret" in
    // base64 and the escape sequence's terminator.
    EXPECT_EQ(answer.reply, "\x1b]52;p;c2VjcmV0\x1b\\");
}

TEST(TerminalClipboardRequests, WithoutAWayToAskOrWithoutTextTheRequestIsDropped)
{
    TerminalClipboardRequests requests;
    void* read = requests.add(Code::clipboardRequestOsc52Read, 'c');
    void* paste = requests.add(Code::clipboardRequestPaste, 'c');
    void* other = requests.add(Code::clipboardRequestPaste, 'c');
    // The last flag says whether the user can be asked. A read that must ask but can't is dropped,
    // so confirming it later finds nothing.
    EXPECT_EQ(requests.complete(read, "x", false, false).kind, Kind::none);
    EXPECT_EQ(requests.complete(paste, nullptr, false, true).kind, Kind::none);
    EXPECT_EQ(requests.complete(read, "x", true, true).kind, Kind::none) << "already dropped";
    // An address that add never returned is answered with none.
    int unknown = 0;
    EXPECT_EQ(requests.complete(&unknown, "x", true, true).kind, Kind::none);
    requests.remove(other);
    // Just one request was removed by hand, so an empty collection proves that the two failed
    // completions removed theirs.
    EXPECT_TRUE(requests.isEmpty());
}
