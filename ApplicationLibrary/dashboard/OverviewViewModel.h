#pragma once
// The card grid's actions on the running service: switching the system HTTP proxy and
// switching to another engine profile. `reasserting` is true while such a change is being
// applied; the grid is disabled meanwhile.

#include "ApplicationLibrary/foundation/BaseViewModel.h"

#include <QCoroTask>

namespace kelvra {

class ExtensionEnvironments;
class ExtensionProfile;

class OverviewViewModel : public BaseViewModel {
    Q_OBJECT
    Q_PROPERTY(bool reasserting READ reasserting NOTIFY reassertingChanged)

public:
    explicit OverviewViewModel(QObject* parent = nullptr);

    bool reasserting() const { return m_reasserting; }
    void setReasserting(bool reasserting);

    // Stores the choice; on, the engine sets the proxy; off, the service restarts.
    QCoro::Task<void> updateSystemProxy(bool enabled, ExtensionProfile* profile);
    // What the profile card's selection does: marks the grid busy at once and switches.
    void selectProfile(qint64 id, ExtensionProfile* profile, ExtensionEnvironments* environments);
    // Stores the id, tells the shared state and, with a running tunnel, reloads the service.
    QCoro::Task<void> switchProfile(qint64 id, ExtensionProfile* profile, ExtensionEnvironments* environments);

Q_SIGNALS:
    void reassertingChanged();

private:
    bool m_reasserting = false;
};

} // namespace kelvra
