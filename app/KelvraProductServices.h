#pragma once
// Connects the product areas that cannot name each other: the account store reaches the
// region manager, the product profile importer and latency probing through hooks that
// start-up fills here, before the account store is first used.

namespace kelvra::KelvraProductServices {

void install();

} // namespace kelvra::KelvraProductServices
