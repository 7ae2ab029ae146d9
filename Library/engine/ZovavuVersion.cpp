/*
 * Returns as text the version that the build's macro fixes at compile time.
 */
#include "Library/engine/ZovavuVersion.h"

#ifndef KELVRA_ENGINE_VERSION
#error "KELVRA_ENGINE_VERSION must be defined by the build"
#endif

namespace kelvra {

QString ZovavuVersion() { return QStringLiteral(KELVRA_ENGINE_VERSION); }

} // namespace kelvra
