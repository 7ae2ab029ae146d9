/*
 * Builds the main window's content: a home view over a set of stores, placed inside the set-up
 * gate. One constructor gathers the shared stores and delegates to the other, which does the
 * wiring for whatever environment and monitor it is given. From then on, language changes run from
 * the view's model to the gate.
 */
#include "ApplicationLibrary/home/KelvraHomeRoot.h"

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/account/KelvraDiagnosticsState.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/home/KelvraAppUpdateStore.h"
#include "ApplicationLibrary/home/KelvraHomeSheetScreens.h"
#include "ApplicationLibrary/home/KelvraHomeView.h"
#include "ApplicationLibrary/home/KelvraHomeViewModel.h"
#include "ApplicationLibrary/regions/KelvraDataPlaneMonitor.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "ApplicationLibrary/screens/KelvraSystemSetupGateModifier.h"
#include "ApplicationLibrary/screens/KelvraSystemSetupMonitor.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/TunnelControl.h"

#include <QVBoxLayout>

namespace kelvra {

KelvraHomeEnvironment KelvraHomeRoot::sharedEnvironment(ExtensionEnvironments& environments)
{
    // Designated initialisers must follow the order in which the environment declares its fields.
    // The command client is the one entry that comes from `environments`; the settings action
    // looks the monitor up at each call.
    return KelvraHomeEnvironment { .account = KelvraAccountStore::shared(),
        .regions = KelvraRegionManager::shared(),
        .routing = KelvraRoutingStore::shared(),
        .dataPlane = KelvraDataPlaneMonitor::shared(),
        .tunnel = TunnelControl::shared(),
        .diagnostics = KelvraDiagnosticsState::shared(),
        .commandClient = environments.commandClient(),
        .openApprovalSettings = [] { return KelvraSystemSetupMonitor::shared().openSettings(); },
        .appUpdates = &KelvraAppUpdateStore::shared(),
        .sheetBuilders = KelvraHomeSheetScreens::standard() };
}

KelvraHomeRoot::KelvraHomeRoot(ExtensionEnvironments& environments, QWidget* parent)
    : KelvraHomeRoot(sharedEnvironment(environments), KelvraSystemSetupMonitor::shared(), parent)
{
}

// m_home must stay declared before m_gate, since the gate's initialiser dereferences it to get the
// model's language.
KelvraHomeRoot::KelvraHomeRoot(KelvraHomeEnvironment environment, KelvraSystemSetupMonitor& monitor, QWidget* parent)
    : QWidget(parent)
    , m_home(new KelvraHomeView(std::move(environment)))
    , m_gate(new KelvraSystemSetupGateModifier(m_home, m_home->model().language(), monitor))
{
    setObjectName(QStringLiteral("kelvra.home.root"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_gate);
    KelvraSystemSetupGateModifier* gate = m_gate;
    KelvraHomeViewModel& model = m_home->model();
    // The gate is the connection's context, so the lambda is dropped with it; the captured model
    // is the sender and therefore exists whenever the lambda runs.
    QObject::connect(&model, &KelvraHomeViewModel::languageChanged, gate, [gate, &model] { gate->setLanguage(model.language()); });
}

} // namespace kelvra
