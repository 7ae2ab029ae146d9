#pragma once
// Fills the engine window's dashboard slots: the page, the "Dashboard Items" sheet, the
// toolbar's start and stop button and the start that explains its failure.

namespace kelvra::DashboardSlots {

void install();

} // namespace kelvra::DashboardSlots
