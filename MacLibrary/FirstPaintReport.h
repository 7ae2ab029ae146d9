#pragma once
// Tells the program that started this one when its screens are drawn: with
// KELVRA_FIRST_PAINT_FD naming an open descriptor, one line "painted <width>x<height>" (the
// window's size in logical pixels) is written to it once the first visible window's first
// frame is painted (FirstPaint), and one line "useful <screen>" once the screen the program
// names (the home) has been drawn and the event loop is free to take input, and when the
// program reports them, one line "complete <screen>" each time that screen comes to show
// everything the user waits for (at start, and again after a sign-in); the descriptor is
// closed after the last line, or with the program when completions are reported. Without the
// variable nothing is installed. The start-up benchmarks read it; the lines hold nothing of
// the user's.

#include <QByteArray>

class QWidget;

namespace kelvra::FirstPaintReport {

// What the report tells before it closes its descriptor.
enum class Lines {
    // The first frame's line only (the bare window of the benchmarks).
    firstFrame,
    // Also the useful screen's, named later with reportUsefulScreen: a first frame painted
    // before the program named its screen must not close the report.
    firstFrameAndScreen,
    // Also the screen's completions, named with reportCompleteScreen.
    firstFrameScreenAndCompletion,
};

// Installs the report on the application when the variable names a descriptor. Call once
// the QApplication exists.
void installFromEnvironment(Lines lines = Lines::firstFrame);
// Reports "useful <name>" after the first frame in which `screen` is drawn, also when it was
// drawn before this call; nothing without an installed report.
void reportUsefulScreen(QWidget* screen, const QByteArray& name);
// Reports "complete <name>" after the next frame in which `screen` is drawn (and after the
// useful screen's line); nothing without an installed report that waits for completions.
void reportCompleteScreen(QWidget* screen, const QByteArray& name);
// An installed report waits for completions: only then need the program watch for them.
bool waitsForCompletion();

} // namespace kelvra::FirstPaintReport
