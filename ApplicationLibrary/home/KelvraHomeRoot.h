#pragma once
// The whole content of the main window: the home screen wired to the product's stores,
// under the system-setup gate, which covers everything (the drawer and the sheets' host
// included) while the tunnel service needs the user.

#include "ApplicationLibrary/home/KelvraHomeEnvironment.h"

#include <QWidget>

namespace kelvra {

class ExtensionEnvironments;
class KelvraHomeView;
class KelvraSystemSetupGateModifier;
class KelvraSystemSetupMonitor;

class KelvraHomeRoot : public QWidget {
    Q_OBJECT

public:
    // With the shared stores, tunnel door and set-up monitor that app/ builds at start-up;
    // the traffic panel reads `environments`' command client.
    explicit KelvraHomeRoot(ExtensionEnvironments& environments, QWidget* parent = nullptr);
    KelvraHomeRoot(KelvraHomeEnvironment environment, KelvraSystemSetupMonitor& monitor, QWidget* parent = nullptr);

    // The shared stores app/ builds, for a home in `environments`' scene.
    static KelvraHomeEnvironment sharedEnvironment(ExtensionEnvironments& environments);

    KelvraHomeView* homeView() const { return m_home; }
    KelvraSystemSetupGateModifier* gate() const { return m_gate; }


private:
    KelvraHomeView* m_home;
    KelvraSystemSetupGateModifier* m_gate;
};

} // namespace kelvra
