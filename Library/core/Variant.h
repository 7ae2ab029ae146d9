#pragma once
// Process-wide build and run switches.

namespace kelvra::Variant {

// Set true at the start of both programs: this build always runs the tunnel in kelvra-system.
extern bool useSystemExtension;
// Fixed sample content for screenshots; set from KELVRA_SCREENSHOT_MODE=1.
extern bool screenshotMode;
extern bool isBeta;

} // namespace kelvra::Variant
