// What a program writes, taken in: text reaches the screen, commands become actions,
// clipboard requests and colour replies.

#include "GhosttyTerminal/TerminalActionQueue.h"
#include "GhosttyTerminal/TerminalHostOutput.h"
#include "GhosttyTerminal/TerminalMetrics.h"
#include "GhosttyTerminal/TerminalProgramOutput.h"
#include "tests/ghostty_terminal/FedTerminalScreen.h"

#include <gtest/gtest.h>

using namespace kelvra;

namespace {

struct ProgramTerminal {
    QByteArray replies;
    QList<char> reads;
    QList<QByteArray> writes;
    test::FedTerminalScreen fed { 3, 20 };
    VTerm* vterm = fed.vterm();
    TerminalScreen& screen = fed.screen();
    TerminalActionQueue actions;
    TerminalKitSettings settings = [] {
        TerminalKitSettings made;
        made.background = QColor(0x12, 0x34, 0x56);
        return made;
    }();
    TerminalMetrics metrics { settings, 1, 0 };
    TerminalHostOutput host { config() };
    TerminalProgramOutput output { vterm, screen, actions, host, metrics,
        { [this](char selector) { reads.append(selector); }, [this](const QByteArray& text) { writes.append(text); } } };

    ProgramTerminal() { host.attach(vterm); }

    TerminalKitSurfaceConfig config()
    {
        TerminalKitSurfaceConfig made;
        made.backend = TerminalKitCode::backendInMemory;
        made.receive_userdata = this;
        made.receive_buffer = [](void* user, const quint8* bytes, size_t length) {
            static_cast<ProgramTerminal*>(user)->replies.append(reinterpret_cast<const char*>(bytes), qsizetype(length));
        };
        return made;
    }

    QList<quint32> actionTags()
    {
        QList<quint32> tags;
        actions.dispatch([&](const TerminalKitAction& action) {
            tags.append(action.tag);
            return true;
        });
        return tags;
    }
};

} // namespace

TEST(TerminalProgramOutput, CommandsSplitAcrossWritesActOnceWhole)
{
    ProgramTerminal terminal;
    terminal.output.feed("ab\x1b]2;ti");
    terminal.output.feed("tle\x07" "c\x1b]52;p;?\x1b\\\x1b]52;c;aGk=\x07\x1b]11;?\x07\x1b[2b");
    EXPECT_EQ(terminal.actionTags(), QList<quint32> { TerminalKitCode::actionSetTitle });
    EXPECT_EQ(terminal.reads, QList<char> { 'p' });
    EXPECT_EQ(terminal.writes, QList<QByteArray> { "hi" });
    terminal.host.flush();
    EXPECT_EQ(terminal.replies, "\x1b]11;rgb:1212/3434/5656\x1b\\");
    QString row;
    for (int column = 0; column < 5; ++column) {
        row += QChar(char16_t(terminal.screen.line(0).at(column).ch));
    }
    EXPECT_EQ(row, QStringLiteral("abccc")) << "the text went to the screen and the repeat request was ours";
}

TEST(TerminalProgramOutput, AProgramThatEndedWritesNoClipboard)
{
    ProgramTerminal terminal;
    terminal.host.stopInput();
    terminal.output.feed("\x1b]52;c;aGk=\x07");
    EXPECT_TRUE(terminal.writes.isEmpty());
}
