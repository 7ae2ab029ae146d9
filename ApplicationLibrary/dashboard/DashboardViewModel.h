#pragma once
// The dashboard page's state: the engine profiles, the selected one (falling back to the
// first and storing that choice), whether the tunnel host is installed, and the running
// engine's system HTTP proxy. It keeps the shared state told whether the profile list is
// empty. Main thread; loads are not serialised, the later publication wins.

#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/storage/ProfilePreview.h"
#include "ApplicationLibrary/foundation/BaseViewModel.h"
#include "ApplicationLibrary/foundation/KelvraBinding.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>

#include <functional>

namespace kelvra {


class DashboardViewModel : public BaseViewModel {
    Q_OBJECT
    Q_PROPERTY(qint64 selectedProfileID READ selectedProfileID WRITE setSelectedProfileID NOTIFY selectedProfileIDChanged)
    Q_PROPERTY(bool systemProxyAvailable READ systemProxyAvailable NOTIFY systemProxyAvailableChanged)
    Q_PROPERTY(bool systemProxyEnabled READ systemProxyEnabled WRITE setSystemProxyEnabled NOTIFY systemProxyEnabledChanged)
    Q_PROPERTY(bool systemExtensionInstalled READ systemExtensionInstalled NOTIFY systemExtensionInstalledChanged)

public:
    struct Environment {
        std::function<QCoro::Task<QList<Profile>>()> listProfiles;
        // The profile store of this run.
        static Environment standard();
    };

    // isLoading is true until the first reload ends.
    explicit DashboardViewModel(Environment environment = Environment::standard(), QObject* parent = nullptr);

    const QList<ProfilePreview>& profileList() const { return m_profileList; }
    // The profile picker reorders and removes entries in place before it stores them.
    void setProfileList(QList<ProfilePreview> list);
    // The list as the profile card and its picker use it: read, written and followed here.
    KelvraBinding<QList<ProfilePreview>> profileListBinding();
    // The selection likewise; a write sets it and then runs `switchProfile` with the id.
    KelvraBinding<qint64> selectedProfileIDBinding(std::function<void(qint64)> switchProfile);
    qint64 selectedProfileID() const { return m_selectedProfileID; }
    void setSelectedProfileID(qint64 id);
    bool systemProxyAvailable() const { return m_systemProxyAvailable; }
    bool systemProxyEnabled() const { return m_systemProxyEnabled; }
    void setSystemProxyEnabled(bool enabled);
    bool systemExtensionInstalled() const { return m_systemExtensionInstalled; }

    ExtensionEnvironments* environments() const { return m_environments; }
    void setEnvironments(ExtensionEnvironments* environments) { m_environments = environments; }

    // The installed state, the profile list and the selection. Never throws.
    QCoro::Task<void> reload();
    // Takes the selection stored by another screen, then says selectedProfileTaken. Never throws.
    QCoro::Task<void> takeSelectedProfile();
    // What the installation forms run once they installed: a reload while this model lives;
    // after the tunnel configuration's installation, `environments` loads it first.
    std::function<QCoro::Task<void>()> reloadAfterHostInstall();
    std::function<QCoro::Task<void>()> reloadAfterProfileInstall(ExtensionEnvironments& environments);
    // Asks the running engine for its system proxy; a failed read is logged only. Never throws.
    QCoro::Task<void> reloadSystemProxy();

Q_SIGNALS:
    void profileListChanged();
    void selectedProfileIDChanged();
    void systemProxyAvailableChanged();
    void systemProxyEnabledChanged();
    void systemExtensionInstalledChanged();
    void selectedProfileTaken();

private:
    void setSystemProxyAvailable(bool available);
    void setSystemExtensionInstalled(bool installed);
    void tellListEmpty();
    void publishSamples();

    Environment m_environment;
    QList<ProfilePreview> m_profileList;
    qint64 m_selectedProfileID = 0;
    bool m_systemProxyAvailable = false;
    bool m_systemProxyEnabled = false;
    bool m_systemExtensionInstalled = true;
    QPointer<ExtensionEnvironments> m_environments;
};

} // namespace kelvra
