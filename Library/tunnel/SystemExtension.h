#pragma once
// Stand-in for the system-extension installation: on this platform the tunnel host is a
// program beside the application, so it counts as installed when ExtensionProcess finds
// it and the user has not removed it. Removing never moves or deletes the program: it
// leaves a mark in the user defaults, and installing again clears it. The state is
// observable, and settable for tests.

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace kelvra {

class TunnelControl;

class SystemExtension : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool installed READ installed WRITE setInstalled NOTIFY installedChanged)

public:
    // Results of an installation request.
    enum RequestResult { completed = 0, willCompleteAfterReboot = 1 };

    explicit SystemExtension(QObject* parent = nullptr) : QObject(parent) {}

    // The one of this run (built by app/); the static operations act on it.
    static SystemExtension& shared();

    bool installed() const;
    void setInstalled(bool installed);
    // Back to asking ExtensionProcess where the program is.
    void resetInstalled();

    static QCoro::Task<bool> isInstalled();
    // Clears a removal mark; throws when the tunnel host cannot be found.
    static QCoro::Task<std::optional<int>> install(bool forceUpdate = false, bool inBackground = false);
    // Marks the tunnel host as removed after stopping a tunnel that runs through `tunnel`.
    static QCoro::Task<std::optional<int>> uninstall(TunnelControl& tunnel);

    // The answer of later installs and uninstalls in place of their own (none: no result at
    // all), for tests of the outcomes this platform never gives, such as a pending reboot;
    // resetInstallResult goes back to the real answer.
    void setInstallResult(std::optional<int> result);
    void resetInstallResult();

    // The user default that marks the tunnel host as removed.
    static inline const QString removedKey = QStringLiteral("kelvra_tunnel_host_removed");

Q_SIGNALS:
    void installedChanged();

private:
    std::optional<int> answerOr(std::optional<int> own);
    void setRemoved(bool removed);

    std::optional<bool> m_override;
    std::optional<std::optional<int>> m_result;
};

} // namespace kelvra
