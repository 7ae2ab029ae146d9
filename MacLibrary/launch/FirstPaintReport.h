#pragma once
// Tells the program that started this one when the first window has painted: with
// KELVRA_FIRST_PAINT_FD naming an open descriptor, one line "painted <width>x<height>" (the
// window's size in logical pixels) is written to it once the first visible window's first
// frame is painted (FirstPaint), and the descriptor is closed. Without the variable nothing
// is installed. The start-up benchmark reads it; the line holds nothing of the user's.

namespace kelvra::FirstPaintReport {

// Installs the report on the application when the variable names a descriptor. Call once
// the QApplication exists.
void installFromEnvironment();

} // namespace kelvra::FirstPaintReport
