#pragma once
// Where a profile's share actions are offered: the dashboard's profile card or a row of the
// profile picker. They differ in the stream action's icon and in how the remote URL's QR
// code is shown (a popover at the card's share button, a sheet over the picker).

namespace kelvra {

enum class ProfileShareHost { card, pickerRow };

} // namespace kelvra
