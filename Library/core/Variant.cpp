/*
 * Holds the switches' starting values; only screenshotMode depends on the environment.
 */
#include "Library/core/Variant.h"

#include <QtGlobal>

namespace kelvra::Variant {

bool useSystemExtension = false;
bool screenshotMode = qEnvironmentVariableIntValue("KELVRA_SCREENSHOT_MODE") == 1;
bool isBeta = false;

} // namespace kelvra::Variant
