/*
 * Connects the engine window to the dashboard through factories stored in one shared slots object,
 * so the window can create these widgets through the slots alone. install has to run before a
 * window asks for them; running it again just assigns equivalent functions. The widgets are
 * created without a parent, so the caller has to place them.
 */
#include "ApplicationLibrary/dashboard/DashboardSlots.h"

#include "ApplicationLibrary/dashboard/CardManagementSheet.h"
#include "ApplicationLibrary/dashboard/DashboardView.h"
#include "ApplicationLibrary/dashboard/StartServiceReportingFailure.h"
#include "ApplicationLibrary/dashboard/StartStopButton.h"
#include "ApplicationLibrary/engine/EngineWindowSlots.h"

namespace kelvra::DashboardSlots {

void install()
{
    EngineWindowSlots& slots = EngineWindowSlots::shared();
    slots.makeDashboard = [](ExtensionEnvironments& environments, const EngineWindowContext& context) -> QWidget* {
        return new DashboardView(environments, context);
    };
    slots.makeCardManagement = [](ExtensionEnvironments&) -> QWidget* { return new CardManagementSheet; };
    slots.makeStartStopButton = [](ExtensionEnvironments& environments, bool showsRuntimeDuration) -> QWidget* {
        return new StartStopButton(environments, showsRuntimeDuration);
    };
    slots.startServiceReportingFailure = [](ExtensionProfile* profile) { return startServiceReportingFailure(profile); };
}

} // namespace kelvra::DashboardSlots
