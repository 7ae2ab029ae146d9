#pragma once
// Stand-in for the system-extension installation: on this platform the tunnel host is a
// program beside the application, so it counts as installed when ExtensionProcess finds
// it. The state is observable, and settable for tests.

#include <QCoroTask>
#include <QObject>

#include <optional>

namespace kelvra {

class SystemExtension : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool installed READ installed WRITE setInstalled NOTIFY installedChanged)

public:
    // Results of an installation request.
    enum RequestResult { completed = 0, willCompleteAfterReboot = 1 };

    static SystemExtension& shared();

    bool installed() const;
    void setInstalled(bool installed);
    // Back to asking ExtensionProcess where the program is.
    void resetInstalled();

    static QCoro::Task<bool> isInstalled();
    // Throws when the tunnel host cannot be found. Answers `completed` unless a test gave
    // another answer with setInstallResult.
    static QCoro::Task<std::optional<int>> install(bool forceUpdate = false, bool inBackground = false);
    // The answer of later installations (none: no result at all); reset with resetInstallResult.
    void setInstallResult(std::optional<int> result);
    void resetInstallResult();

Q_SIGNALS:
    void installedChanged();

private:
    SystemExtension() = default;
    std::optional<bool> m_override;
    std::optional<std::optional<int>> m_installResult;
};

} // namespace kelvra
