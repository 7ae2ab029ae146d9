#pragma once
// The version of the tunnel engine this build carries. Our engine is built with the
// program, so it shares the program's version.

#include <QString>

namespace kelvra {

QString ZovavuVersion();

} // namespace kelvra
