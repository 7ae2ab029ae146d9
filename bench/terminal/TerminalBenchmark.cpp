// Speed of our terminal kit, each printed as a ratio against a baseline measured in the
// same run on the same data.
//
//   output:  8 MiB of coloured UTF-8 log lines through an in-memory session's feed and the
//            kit's tick into the grid (scrollback, damage, control strings held whole)
//            baseline: libvterm alone, the same bytes written into a bare screen
//   repaint: a full repaint of a 200×60 screen of mixed attributes (cells read, colours
//            resolved, runs built and drawn)
//            baseline: fillRect and drawText per attribute run, the runs made in advance

#include "GhosttyTerminal/InMemoryTerminalSession.h"
#include "GhosttyTerminal/TerminalKit.h"
#include "GhosttyTerminal/TerminalVtermSurface.h"

#include "bench/harness/BenchHarness.h"

#include <benchmark/benchmark.h>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <vterm.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

using namespace kelvra;

constexpr qsizetype outputSize = 8 * 1024 * 1024;
constexpr qsizetype chunkSize = 64 * 1024;
constexpr int repaintColumns = 200;
constexpr int repaintRows = 60;

// Every field derives from the line number, so each run of the program makes the same bytes. The
// loop ends on a whole line and can pass outputSize by part of one; the 256 extra bytes reserved
// leave room for that.
QByteArray logLines()
{
    static const char* const levels[] = { "\x1b[32mINFO\x1b[0m ", "\x1b[33mWARN\x1b[0m ", "\x1b[1;31mERROR\x1b[0m", "\x1b[2;37mDEBUG\x1b[0m" };
    QByteArray text;
    text.reserve(outputSize + 256);
    for (int i = 0; text.size() < outputSize; ++i) {
        text += "\x1b[38;5;244m2024-05-01 12:" + QByteArray::number(10 + i % 50) + ":" + QByteArray::number(10 + i % 49) + ".123\x1b[0m "
            + levels[i % 4] + " \x1b[36mtunnel\x1b[0m r\xc3\xa9seau connect\xc3\xa9 \xe2\x9c\x93 request=" + QByteArray::number(i)
            + " latency=\x1b[38;2;120;200;" + QByteArray::number(i % 256) + "m" + QByteArray::number(i % 900) + "ms\x1b[0m\r\n";
    }
    return text;
}

// Built on the first call and shared afterwards, so the kit and the baseline get identical bytes
// and neither builds them inside its timed loop.
const QByteArray& output()
{
    static const QByteArray bytes = logLines();
    return bytes;
}

QByteArray mixedScreen()
{
    QByteArray text = "\x1b[H\x1b[2J";
    for (int row = 0; row < repaintRows; ++row) {
        for (int column = 0; column < repaintColumns; column += 8) {
            // Row 1, column 8 gives n = 39: divisible by 3 but not by 5 or 7, so bold alone, with
            // foreground 39 and background 273 % 256 = 17. The leading 0 in the sequence clears
            // what the piece before it set.
            const int n = row * 31 + column;
            text += "\x1b[0;" + QByteArray(n % 3 == 0 ? "1;" : "") + QByteArray(n % 5 == 0 ? "4;" : "") + QByteArray(n % 7 == 0 ? "3;" : "")
                + "38;5;" + QByteArray::number(n % 256) + ";48;5;" + QByteArray::number((n * 7) % 256) + "m";
            // The start is at most 27, and 27 + 8 = 35 stays within the 36 characters, so each
            // piece fills eight cells; n = 39 starts at 11 and gives "lmnopqrs".
            text += QByteArray("abcdefghijklmnopqrstuvwxyz0123456789").mid(n % 28, 8);
        }
        // A line feed after the last row would scroll the first one off the screen.
        if (row + 1 < repaintRows) {
            text += "\r\n";
        }
    }
    return text + "\x1b[0m";
}

// One surface of our kit with an in-memory session, as the controller would make it.
struct KitTerminal {
    TerminalKit& kit = TerminalKit::standard();
    TerminalKitConfig config = kit.configNew();
    TerminalKitRuntimeConfig runtime;
    TerminalKitApp app = nullptr;
    std::shared_ptr<InMemoryTerminalSession> session = std::make_shared<InMemoryTerminalSession>(nullptr, nullptr);
    TerminalKitSurface surface = nullptr;

    KitTerminal(int columns, int rows)
    {
        kit.configFinalize(config);
        app = kit.appNew(&runtime, config);
        TerminalKitSurfaceConfig options = kit.surfaceConfigNew();
        options.backend = TerminalKitCode::backendInMemory;
        // The surface gets a bare pointer; the session member outlives it, since the destructor's
        // body frees the surface before members are destroyed.
        options.receive_userdata = session.get();
        options.receive_buffer = &InMemoryTerminalSession::receiveBufferCallback;
        options.receive_resize = &InMemoryTerminalSession::receiveResizeCallback;
        surface = kit.surfaceNew(app, &options);
        session->attachSurface(&kit, surface);
        // A trial size of 400×400 pixels shows how big a cell is and what remains beside the grid.
        // With cells 7 pixels wide and 56 columns, 400 - 392 = 8 remain, so 200 columns ask for
        // 1408 pixels.
        kit.surfaceSetSize(surface, 400, 400);
        const TerminalKitSurfaceSize cell = kit.surfaceSize(surface);
        // The padding is what the grid leaves over.
        const quint32 padX = 400 - cell.columns * cell.cellWidthPixels;
        const quint32 padY = 400 - cell.rows * cell.cellHeightPixels;
        kit.surfaceSetSize(surface, columns * cell.cellWidthPixels + padX, rows * cell.cellHeightPixels + padY);
    }

    ~KitTerminal()
    {
        // Undoes the constructor in reverse: the session lets go of the surface, then the surface
        // is freed before its app, and the app before its config.
        session->detachSurface(surface);
        kit.surfaceFree(surface);
        kit.appFree(app);
        kit.configFree(config);
    }

    TerminalKitSurfaceSize size() { return kit.surfaceSize(surface); }
};

void outputThroughKit(benchmark::State& state)
{
    KitTerminal terminal(80, 24);
    const QByteArray& bytes = output();
    for (auto _ : state) {
        // A tick follows each chunk, so its work is inside the timing; the min shortens the last
        // chunk, as sliced() must stay within the array. The terminal is kept between iterations,
        // so later ones write into a grid already filled.
        for (qsizetype at = 0; at < bytes.size(); at += chunkSize) {
            terminal.session->feed(QByteArrayView(bytes).sliced(at, std::min(chunkSize, bytes.size() - at)));
            terminal.kit.appTick(terminal.app);
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(outputThroughKit)->Name("output_kit")->Unit(benchmark::kMillisecond);

void outputBaseline(benchmark::State& state)
{
    // Made only to read its grid, so that libvterm gets the same rows and columns as the kit's
    // surface.
    KitTerminal size(80, 24);
    const TerminalKitSurfaceSize grid = size.size();
    VTerm* vt = vterm_new(grid.rows, grid.columns);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    const QByteArray& bytes = output();
    for (auto _ : state) {
        for (qsizetype at = 0; at < bytes.size(); at += chunkSize) {
            vterm_input_write(vt, bytes.constData() + at, size_t(std::min(chunkSize, bytes.size() - at)));
        }
    }
    vterm_free(vt);
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(outputBaseline)->Name("output_baseline")->Unit(benchmark::kMillisecond);

void repaintThroughKit(benchmark::State& state)
{
    KitTerminal terminal(repaintColumns, repaintRows);
    terminal.session->feed(mixedScreen());
    terminal.kit.appTick(terminal.app);
    auto* surface = static_cast<TerminalVtermSurface*>(terminal.surface);
    for (auto _ : state) {
        // Nothing is fed between iterations, so each draw needs an invalidate first to have
        // anything to repaint.
        surface->invalidate();
        terminal.kit.surfaceDraw(terminal.surface);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(repaintThroughKit)->Name("repaint_kit")->Unit(benchmark::kMillisecond);

// Neighbouring cells of one row that share both colours and the font; font indexes the four fonts,
// bit 0 for bold and bit 1 for italic, so bold italic is 3.
struct Run {
    QRect rect;
    QColor foreground;
    QColor background;
    int font = 0;
    QString text;
};

void repaintBaseline(benchmark::State& state)
{
    KitTerminal terminal(repaintColumns, repaintRows);
    const TerminalKitSurfaceSize grid = terminal.size();
    VTerm* vt = vterm_new(repaintRows, repaintColumns);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    const QByteArray content = mixedScreen();
    vterm_input_write(vt, content.constData(), size_t(content.size()));

    QFont fonts[4];
    for (int i = 0; i < 4; ++i) {
        fonts[i] = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        fonts[i].setPixelSize(13);
        fonts[i].setBold(i & 1);
        fonts[i].setItalic(i & 2);
    }
    const int ascent = int(QFontMetricsF(fonts[0]).ascent());
    std::vector<Run> runs;
    for (int row = 0; row < repaintRows; ++row) {
        Run current;
        // No cell's key has all bits set, as its font part is at most 3, so the first cell of a
        // row starts a run.
        quint64 key = ~0ull;
        for (int column = 0; column < repaintColumns; ++column) {
            VTermScreenCell cell;
            vterm_screen_get_cell(screen, { row, column }, &cell);
            // An indexed colour holds no red, green and blue until it is converted, and the key
            // and the run below read them.
            vterm_screen_convert_color_to_rgb(screen, &cell.fg);
            vterm_screen_convert_color_to_rgb(screen, &cell.bg);
            const int font = (cell.attrs.bold ? 1 : 0) | (cell.attrs.italic ? 2 : 0);
            const quint64 cellKey = quint64(cell.fg.rgb.red) << 56 | quint64(cell.fg.rgb.green) << 48 | quint64(cell.fg.rgb.blue) << 40
                | quint64(cell.bg.rgb.red) << 32 | quint64(cell.bg.rgb.green) << 24 | quint64(cell.bg.rgb.blue) << 16 | quint64(font);
            if (cellKey != key) {
                if (!current.text.isEmpty()) {
                    runs.push_back(current);
                }
                key = cellKey;
                current = { QRect(int(column * grid.cellWidthPixels), int(row * grid.cellHeightPixels), 0, int(grid.cellHeightPixels)),
                    QColor(cell.fg.rgb.red, cell.fg.rgb.green, cell.fg.rgb.blue), QColor(cell.bg.rgb.red, cell.bg.rgb.green, cell.bg.rgb.blue),
                    font, {} };
            }
            // An empty cell has 0 as its first character; a space takes its place, so the text
            // keeps one character per cell.
            current.text += QChar(cell.chars[0] ? cell.chars[0] : U' ');
            current.rect.setWidth(current.rect.width() + int(grid.cellWidthPixels));
        }
        // No colour change follows a row's last run, so it is pushed here; it is never empty,
        // since every cell adds a character.
        runs.push_back(current);
    }
    vterm_free(vt);

    QImage frame(int(grid.widthPixels), int(grid.heightPixels), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&frame);
        for (const Run& run : runs) {
            painter.fillRect(run.rect, run.background);
            painter.setFont(fonts[run.font]);
            painter.setPen(run.foreground);
            // The point given to drawText is on the baseline, hence the ascent added to the top;
            // the plain font's ascent serves all four fonts, so a row's runs line up.
            painter.drawText(QPointF(run.rect.left(), run.rect.top() + ascent), run.text);
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["runs"] = double(runs.size());
}
BENCHMARK(repaintBaseline)->Name("repaint_baseline")->Unit(benchmark::kMillisecond);
// The speed ratio is measured over baseline and the time ratio its inverse: 4 /s against 5 /s
// gives 0.800 and 1.250. A rate of zero or less on either side prints nothing, which also keeps
// zero out of the divisions.
void printRatio(const bench::Runs& runs, const char* what, const std::string& measured, const std::string& baseline, const char* goal)
{
    const double m = bench::rateOf(runs, measured);
    const double b = bench::rateOf(runs, baseline);
    if (m <= 0 || b <= 0) {
        return;
    }
    std::printf("%-22s %10.2f /s   baseline %10.2f /s   speed ratio %.3f   time ratio %.3f   (%s)\n", what, m, b, m / b, b / m, goal);
}

const int program = bench::describeProgram(bench::BenchProgram {
    .beforeRuns = [] { std::printf("output: %lld bytes of coloured log lines\n", qlonglong(output().size())); },
});

// The goals are text for the reader: no ratio is compared with them here, and true is returned
// whatever the figures are.
const int summary = bench::addSummary([](const bench::Runs& runs) {
    printRatio(runs, "output into the grid", "output_kit", "output_baseline", "goal: speed ratio at least 0.8");
    printRatio(runs, "full repaint", "repaint_kit", "repaint_baseline", "goal: time ratio at most 1.5");
    return true;
});

} // namespace
