// What a program in the terminal writes, passed through the kit's scanner to its own screen
// on libvterm's state layer as the kit does, with the window resized now and then: every row keeps exactly one cell per
// column, every cell's combining marks are its line's, a wide character is followed by the
// cell it covers, and the scrollback never grows past its limit. The input is cut into
// writes at every 0xff byte; the byte after one picks a new size.

#include "GhosttyTerminal/TerminalControlStringScanner.h"
#include "GhosttyTerminal/TerminalScreen.h"
#include "GhosttyTerminal/TerminalScrollback.h"
#include "fuzz/FuzzSupport.h"

#include <vterm.h>

#include <memory>

using namespace kelvra;

namespace {

constexpr int scrollbackLimit = 50;

struct Quiet : TerminalScreen::Delegate {
    void screenDamaged(int, int) override { }
    void screenCursorMoved(VTermPos, VTermPos, bool) override { }
    void screenPropertyChanged(VTermProp, const VTermValue&) override { }
    void screenBell() override { }
    void screenLinePushed() override { }
    void screenLinePopped() override { }
};

QString rowText(const TerminalLine& line)
{
    QString text;
    for (const TerminalCell& cell : line.cells) {
        text += cell.ch == 0 ? QLatin1Char('.') : QLatin1Char('x');
    }
    return text;
}

void checkLine(const TerminalLine& line, int columns, bool onScreen)
{
    if (onScreen) {
        KELVRA_FUZZ_REQUIRE(int(line.cells.size()) == columns, rowText(line));
    }
    KELVRA_FUZZ_REQUIRE(line.extras.size() <= 255, rowText(line));
    for (size_t column = 0; column < line.cells.size(); ++column) {
        const TerminalCell& cell = line.cells[column];
        KELVRA_FUZZ_REQUIRE(cell.extra <= line.extras.size(), rowText(line));
        KELVRA_FUZZ_REQUIRE(cell.width <= 2, rowText(line));
        if (onScreen && cell.width == 2) {
            KELVRA_FUZZ_REQUIRE(column + 1 < line.cells.size() && line.cells[column + 1].width == 0, rowText(line));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<VTerm, void (*)(VTerm*)> vterm(vterm_new(6, 20), &vterm_free);
    vterm_set_utf8(vterm.get(), 1);
    TerminalScrollback scrollback(scrollbackLimit);
    Quiet quiet;
    TerminalScreen screen(vterm.get(), scrollback, quiet);
    screen.reset();
    TerminalControlStringScanner scanner;
    const TerminalControlStringScanner::Sink sink {
        [&](QByteArrayView bytes) { vterm_input_write(vterm.get(), bytes.data(), size_t(bytes.size())); },
        [&](TerminalControlStringScanner::Kind kind, QByteArrayView, QByteArrayView sequence) {
            if (kind == TerminalControlStringScanner::Kind::dcs) {
                vterm_input_write(vterm.get(), sequence.data(), size_t(sequence.size()));
            }
        },
        [](const TerminalControlSequence& sequence) {
            return sequence.isCsi('b') ? TerminalSequenceHandling::instead : TerminalSequenceHandling::pass;
        },
        [&](const TerminalControlSequence& sequence) { screen.repeatLastCharacter(std::max(sequence.parameter(0, 1), 1)); },
    };

    size_t at = 0;
    while (at < size) {
        size_t end = at;
        while (end < size && data[end] != 0xff) {
            ++end;
        }
        scanner.scan(fuzz::bytes(data + at, end - at), sink);
        if (end + 1 < size) {
            const uint8_t shape = data[end + 1];
            screen.setSize(1 + shape % 12, 1 + (shape / 12) % 40);
        }
        at = end + 2;
        screen.flushDamage();
        for (int row = 0; row < screen.rows(); ++row) {
            checkLine(screen.line(row), screen.columns(), true);
        }
        KELVRA_FUZZ_REQUIRE(scrollback.size() <= scrollbackLimit, QString::number(scrollback.size()));
        for (int index = 0; index < scrollback.size(); ++index) {
            checkLine(scrollback.line(index), screen.columns(), false);
        }
    }
    return 0;
}
