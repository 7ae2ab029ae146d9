#pragma once
// The one-line texts the engine pages show in place of a list ("Loading...", "Empty ...").

class QLabel;

namespace kelvra {

// A plain-text label centred in the space it gets, named `objectName`.
QLabel* centredPageText(const char* objectName);

} // namespace kelvra
