#pragma once
// The compiled-in resources of the interface foundation (Manrope faces under ":/Fonts",
// image assets under ":/Images"). They live in a static library, so nothing registers them
// until someone asks; every reader calls `ensureLoaded` first.

namespace kelvra::KelvraFoundationResources {

// Registers the resources with Qt's resource system once per process; thread-safe.
void ensureLoaded();

} // namespace kelvra::KelvraFoundationResources
