#pragma once
// Tells the program that started this one when its screens are drawn: with
// KELVRA_FIRST_PAINT_FD naming an open descriptor, one line "painted <width>x<height>" (the
// window's size in logical pixels) is written to it once the first visible window's first
// frame is painted (FirstPaint), and one line "useful <screen>" once the screen the program
// names (the home) has been drawn and the event loop is free to take input; the descriptor
// is closed after that. Without the variable nothing is installed. The start-up benchmarks
// read it; the lines hold nothing of the user's.

#include <QByteArray>

class QWidget;

namespace kelvra::FirstPaintReport {

// Installs the report on the application when the variable names a descriptor. Call once
// the QApplication exists.
void installFromEnvironment();
// Reports "useful <name>" after the first frame in which `screen` is drawn; nothing without
// an installed report. A program that names no screen closes the descriptor with its first
// frame's line, as the bare window of the benchmarks does.
void reportUsefulScreen(QWidget* screen, const QByteArray& name);

} // namespace kelvra::FirstPaintReport
