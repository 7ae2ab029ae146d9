#pragma once
// The two menus of the tray item. The exported one travels to the desktop's tray over
// DBusMenu (right click, and every tray that opens the menu itself), which shows no widgets
// of ours: plain actions, each of which closes the menu. The popup is the program's own menu
// that a left click opens: there the header is the product name with the connect switch and
// each "URLTest" row keeps the menu open and shows a spinner while its test runs.

namespace kelvra {

enum class StatusBarMenuKind { exported, popup };

} // namespace kelvra
