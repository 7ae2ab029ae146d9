#pragma once
// Steps the scenarios take as a person does, through the assembled program's widgets.

#include "ApplicationLibrary/engine/NavigationPage.h"

#include <QString>

namespace kelvra {
class KelvraHomeView;
class MainView;
} // namespace kelvra

namespace kelvra::test {

class ScenarioProgram;

// The home's button offers Connect and takes a press / offers Disconnect.
bool offersConnect(KelvraHomeView& home);
bool offersDisconnect(KelvraHomeView& home);
// Connect on the home, accepting the VPN disclosure, until the tunnel runs.
void connectFromTheHome(ScenarioProgram& program);

// The menu drawer's row `row` ("account", "support", …).
void openFromDrawer(const QString& row);
// Escape on the sheet named `sheet`, until it is gone.
void closeSheet(const QString& sheet);

// A click on the engine sidebar's row of `page`.
void pickPage(MainView& engine, NavigationPage page);
// The entry of the toolbar's remote-control menu whose object name starts with `prefix`.
void pickRemoteMenuEntry(const QString& prefix);

} // namespace kelvra::test
