#pragma once
// Stand-in for the privileged root helper that identifies the application behind a
// connection. This platform build has no such helper, so its status is "not found" and
// registering it fails; the state is observable, and settable for tests.

#include <QCoroTask>
#include <QObject>

namespace kelvra {

class HelperServiceManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(kelvra::HelperServiceManager::Status rootHelperStatus READ rootHelperStatus WRITE setRootHelperStatus NOTIFY rootHelperStatusChanged)

public:
    enum class Status { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };
    Q_ENUM(Status)

    explicit HelperServiceManager(QObject* parent = nullptr) : QObject(parent) {}

    // The one of this run (built by app/).
    static HelperServiceManager& shared();

    Status rootHelperStatus() const { return m_status; }
    void setRootHelperStatus(Status status);

    // Throw: there is no helper to register or to remove.
    QCoro::Task<void> registerRootHelper();
    QCoro::Task<void> unregisterRootHelper();
    // Replaces an enabled helper that is older than this build's; never throws. With no
    // helper in this build there is never anything to replace.
    QCoro::Task<void> updateRootHelperIfNeeded();

Q_SIGNALS:
    void rootHelperStatusChanged();

private:
    Status m_status = Status::notFound;
};

} // namespace kelvra
