#pragma once
// The application's account store: the signed-in session and the account's devices. It
// restores the stored session at start-up, signs in with an e-mail code, refreshes the
// account, removes devices, deletes the account and signs out. It also owns the account
// generation, which every long operation of the product layer captures and re-checks with
// ensureCurrent() after each suspension, and the account owner id that marks whose data
// the shared tunnel state holds. Stores above it (the region manager) follow its
// accountChanged and signedIn signals. Main thread only.

#include "ApplicationLibrary/account/AuthSession.h"
#include "ApplicationLibrary/account/KelvraAccountDevice.h"
#include "Library/core/AsyncMutex.h"
#include "Library/core/CancellationToken.h"

#include <functional>
#include <memory>

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QUuid>

#include <optional>

namespace kelvra {

class KelvraApiClient;
class TunnelControl;

class KelvraAccountStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<kelvra::AuthSession> session READ session NOTIFY sessionChanged)
    Q_PROPERTY(bool sessionRestored READ sessionRestored NOTIFY sessionRestoredChanged)
    Q_PROPERTY(QList<kelvra::KelvraAccountDevice> devices READ devices NOTIFY devicesChanged)
    Q_PROPERTY(qint64 deviceLimit READ deviceLimit NOTIFY deviceLimitChanged)

public:
    struct Environment {
        KelvraApiClient& client;
        // Sign-in and sign-out stop every tunnel of the application through it.
        TunnelControl& tunnel;
        // Removes the product's engine profile with its files, the catalog cache and the
        // account part of the tunnel state at sign-out (the product profile importer, which
        // is built on top of the account). Required.
        std::function<QCoro::Task<void>()> removeProductProfile;
    };

    // Publishes the stored session when it is valid and writes the owner id; the restore
    // against the service starts from the event loop right after.
    explicit KelvraAccountStore(Environment environment, QObject* parent = nullptr);

    // The store app/ builds at start-up.
    static KelvraAccountStore& shared();

    const std::optional<AuthSession>& session() const { return m_session; }
    bool sessionRestored() const { return m_sessionRestored; }
    const QList<KelvraAccountDevice>& devices() const { return m_devices; }
    qint64 deviceLimit() const { return m_deviceLimit; }
    // Replaced at every sign-in and sign-out, and nowhere else.
    QUuid generation() const { return m_generation; }

    // Held by every write of the product profile (the region manager's imports and
    // re-applications) and by its removal at sign-out, first come first served: a removal
    // never interleaves with a write, so nothing of the previous account is written back
    // after it. Shared, so a sign-out still holds it when the store goes away meanwhile.
    const std::shared_ptr<AsyncMutex>& productProfileLock() const { return m_productProfileLock; }

    // Lower-case hex SHA-256 of the session token, or of "installation:" and the
    // installation id when nobody is signed in.
    QString accountOwnerID() const;

    // Throws CancelledError (after one "auth" journal line) when `cancel` was cancelled or
    // the generation is no longer `expected`.
    void ensureCurrent(const QUuid& expected, const CancellationToken& cancel = {});

    // Both fail at once with "Unable to securely save the account session" when the Secret
    // Service cannot keep a session, before the code is sent or spent.
    QCoro::Task<void> requestEmailCode(QString email, CancellationToken cancel = {});
    // Signs in. The generation changes only once the service has accepted the code, so a
    // wrong code cancels nothing.
    QCoro::Task<void> verifyCode(QString email, QString code, CancellationToken cancel = {});
    // Updates the devices and the device limit; nothing while signed out.
    QCoro::Task<void> refreshAccountDetails(CancellationToken cancel = {});
    // Never fails. The product profile is removed under productProfileLock(), after the
    // write that holds it has ended.
    QCoro::Task<void> signOut();
    // Removes another installation from the account, then reloads the devices. This
    // installation's own id and a signed-out store do nothing.
    QCoro::Task<void> disconnectDevice(QString installId, CancellationToken cancel = {});
    // Deletes the account on the service, then signs out here.
    QCoro::Task<void> deleteAccount(CancellationToken cancel = {});

Q_SIGNALS:
    void sessionChanged();
    void sessionRestoredChanged();
    void devicesChanged();
    void deviceLimitChanged();
    // The account changed (a sign-in was accepted, or a sign-out began): whatever belonged
    // to the previous account must be forgotten now. Sent after the new session and owner id
    // are in place, before the tunnels are stopped at a sign-out.
    void accountChanged();
    // A new sign-in's account details were asked for: the account's own data can be loaded.
    void signedIn();
    // A sign-out has stopped the tunnels and removed the product profile.
    void signedOut();

private:
    // A line of the journal's "auth" category.
    static void logAuth(const QString& message);


    QCoro::Task<void> restoreSession();
    QCoro::Task<void> postSignInRefresh(QUuid expected);
    void requireUsableSecretStore() const;
    void writeOwner();

    void setSession(std::optional<AuthSession> session);
    void setDevices(QList<KelvraAccountDevice> devices);
    void setDeviceLimit(qint64 limit);
    void markRestored();

    KelvraApiClient& m_client;
    TunnelControl& m_tunnel;
    std::function<QCoro::Task<void>()> m_removeProductProfile;
    std::shared_ptr<AsyncMutex> m_productProfileLock = std::make_shared<AsyncMutex>();
    std::optional<AuthSession> m_session;
    // The session kept in storage as the store found it when it was made; the restore reads it.
    std::optional<AuthSession> m_storedAtStart;
    bool m_sessionRestored = false;
    QList<KelvraAccountDevice> m_devices;
    qint64 m_deviceLimit = 3;
    QUuid m_generation;
};

} // namespace kelvra
