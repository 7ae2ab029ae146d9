// Operating-system commands as programs send them, decoded once.

#include "GhosttyTerminal/TerminalOscCommand.h"

#include <gtest/gtest.h>

using namespace kelvra;
using Kind = TerminalOscCommand::Kind;

namespace {

// Builds an expected command from just the fields that matter. The text comes before the title
// here, the other way round from the struct, because more cases need a text.
TerminalOscCommand made(Kind kind, QByteArray text = {}, QByteArray title = {}, int number = 0,
    std::optional<int> value = std::nullopt, char selector = 'c')
{
    return { kind, std::move(title), std::move(text), number, value, selector };
}

} // namespace

TEST(TerminalOscCommand, DecodesWhatTheTerminalTakesAndNothingElse)
{
    // The number before the first semicolon picks the command. Number 9 has two uses: "9;4" is
    // progress, where an unreadable value is left out but the state is kept, and other text is a
    // notification. For 777 only the title is split off, so the body keeps its semicolons. A file
    // URL loses its host and its percent escapes. An empty clipboard selector counts as 'c', and
    // text that is not base64 gives no command at all.
    const struct {
        QByteArray payload;
        std::optional<TerminalOscCommand> expected;
    } cases[] = {
        { "0;main title", made(Kind::setTitle, "main title") },
        { "2;", made(Kind::setTitle, "") },
        { "1;icon name", std::nullopt },
        { "7;file://host/home/me/my%20dir", made(Kind::workingDirectory, "/home/me/my dir") },
        { "7;/plain/path", made(Kind::workingDirectory, "/plain/path") },
        { "9;4;1;50", made(Kind::progress, {}, {}, 1, 50) },
        { "9;4;3", made(Kind::progress, {}, {}, 3, std::nullopt) },
        { "9;4", made(Kind::progress, {}, {}, 0, std::nullopt) },
        { "9;4;1;x", made(Kind::progress, {}, {}, 1, std::nullopt) },
        { "9;Build done", made(Kind::notification, "Build done") },
        { "777;notify;Title;Body; with; semicolons", made(Kind::notification, "Body; with; semicolons", "Title") },
        { "777;notify;Only title", made(Kind::notification, "", "Only title") },
        { "777;other;x", std::nullopt },
        { "133;A", std::nullopt },
        { "133;C", made(Kind::commandStarted) },
        { "133;D;2", made(Kind::commandFinished, {}, {}, 0, 2) },
        { "133;D", made(Kind::commandFinished) },
        { "52;c;?", made(Kind::clipboardRead) },
        { "52;p;?", made(Kind::clipboardRead, {}, {}, 0, std::nullopt, 'p') },
        { "52;;aGVsbG8=", made(Kind::clipboardWrite, "hello") },
        { "52;c;not base64!", std::nullopt },
        { "52", std::nullopt },
        { "10;?", made(Kind::colorQuery, {}, {}, 10) },
        { "12;?", made(Kind::colorQuery, {}, {}, 12) },
        { "11;rgb:0/0/0", std::nullopt },
        { "title without a number", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.payload.toStdString());
        // Compares whole commands, so a field that should have kept its default fails the case
        // too.
        EXPECT_EQ(TerminalOscCommand::decode(entry.payload), entry.expected);
    }
}
