#include "ApplicationLibrary/account/KelvraAccountStore.h"

#include "ApplicationLibrary/account/KelvraAccountDetails.h"
#include "ApplicationLibrary/account/KelvraApiClient.h"
#include "ApplicationLibrary/account/KelvraApiException.h"
#include "ApplicationLibrary/account/KelvraAuthService.h"
#include "ApplicationLibrary/account/KelvraAuthStorage.h"
#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"
#include "ApplicationLibrary/account/KelvraInstallId.h"
#include "ApplicationLibrary/account/KelvraKeychainError.h"
#include "Library/core/CancelledError.h"
#include "Library/core/Sha256.h"
#include "Library/core/SharedInstance.h"
#include "Library/storage/KelvraTunnelStateStore.h"
#include "Library/storage/SecretStore.h"
#include "Library/tunnel/TunnelControl.h"

#include <QPointer>
#include <QTimer>

#include <stdexcept>

namespace kelvra {
namespace {

bool isUnauthorized(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const KelvraApiException& e) {
        return e.statusCode() == 401;
    } catch (...) {
        return false;
    }
}

// Failures of the parts a sign-in or sign-out asks for are ignored.
QCoro::Task<void> ignoringFailure(QCoro::Task<void> operation)
{
    try {
        co_await std::move(operation);
    } catch (...) {
    }
}

} // namespace

KelvraAccountStore& KelvraAccountStore::shared() { return SharedInstance<KelvraAccountStore>::get("KelvraAccountStore"); }

void KelvraAccountStore::logAuth(const QString& message) { KelvraDiagnosticsLogger::log(QStringLiteral("auth"), message); }

KelvraAccountStore::KelvraAccountStore(Environment environment, QObject* parent)
    : QObject(parent)
    , m_client(environment.client)
    , m_tunnel(environment.tunnel)
    , m_removeProductProfile(std::move(environment.removeProductProfile))
    , m_generation(QUuid::createUuid())
{
    if (!m_removeProductProfile) {
        throw std::invalid_argument("KelvraAccountStore needs the removal of the product profile");
    }
    m_storedAtStart = KelvraAuthStorage::load();
    if (m_storedAtStart && m_storedAtStart->isValid()) {
        m_session = m_storedAtStart;
    }
    writeOwner();
    // Started from the event loop, once the store exists: the restore may sign out, and the
    // stores that follow this one connect to its signals after it is made.
    QTimer::singleShot(0, this, [this] { restoreSession(); });
}

QString KelvraAccountStore::accountOwnerID() const
{
    const QString basis = m_session ? m_session->token : QStringLiteral("installation:") + KelvraInstallId::value();
    return Sha256::hex(basis.toUtf8());
}

void KelvraAccountStore::ensureCurrent(const QUuid& expected, const CancellationToken& cancel)
{
    if (cancel.isCancelled()) {
        logAuth(QStringLiteral("account_operation_cancelled"));
        throw CancelledError();
    }
    if (m_generation != expected) {
        logAuth(QStringLiteral("account_operation_cancelled reason=generation_changed"));
        throw CancelledError();
    }
}

QCoro::Task<void> KelvraAccountStore::restoreSession()
{
    const QUuid expected = m_generation;
    // The store may go while the account is asked for (the program quits).
    const QPointer<KelvraAccountStore> self(this);
    logAuth(QStringLiteral("Restore session start"));
    // What the store read from the keychain a moment ago, when it was made: each read is a
    // round trip to the Secret Service that the main thread waits for.
    const std::optional<AuthSession> stored = std::exchange(m_storedAtStart, std::nullopt);
    if (!stored) {
        logAuth(QStringLiteral("Restore session: no stored session"));
        markRestored();
        co_return;
    }
    if (stored->token.isEmpty()) {
        markRestored();
        co_return;
    }
    if (stored->expiresAt && *stored->expiresAt <= QDateTime::currentDateTimeUtc()) {
        co_await signOut();
        if (self) {
            markRestored();
        }
        co_return;
    }
    setSession(*stored);

    std::exception_ptr failure;
    try {
        const KelvraAccountDetails details = co_await KelvraAuthService::fetchAccount(m_client, stored->token);
        if (!self) {
            co_return;
        }
        ensureCurrent(expected);
        setDevices(details.devices);
        setDeviceLimit(details.deviceLimit);
        // The token is always the stored one; the service's e-mail and expiry win when it
        // gives them.
        AuthSession merged = *stored;
        if (!details.session.email.isEmpty()) {
            merged.email = details.session.email;
        }
        if (details.session.expiresAt) {
            merged.expiresAt = details.session.expiresAt;
        }
        // Written only when the service changed something: a keychain write at every start
        // costs the main thread a round trip for nothing.
        if (merged != *stored) {
            KelvraAuthStorage::save(merged);
        }
        setSession(merged);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        if (isUnauthorized(failure)) {
            if (m_generation == expected) {
                logAuth(QStringLiteral("Restore session fail: unauthorized"));
                co_await signOut();
            }
            if (self) {
                markRestored();
            }
            co_return;
        }
        if (m_generation != expected || isCancellation(failure)) {
            markRestored();
            co_return;
        }
        logAuth(QStringLiteral("Restore account network fail: ") + describeError(failure));
    }
    if (m_generation == expected && m_session) {
        logAuth(QStringLiteral("Restore session success"));
    }
    markRestored();
}

void KelvraAccountStore::requireUsableSecretStore() const
{
    if (!SecretStore::shared().isUsable()) {
        throw KelvraKeychainError::cannotSaveSession();
    }
}

QCoro::Task<void> KelvraAccountStore::requestEmailCode(QString email, CancellationToken cancel)
{
    logAuth(QStringLiteral("Request email code start"));
    std::exception_ptr failure;
    try {
        requireUsableSecretStore();
        co_await KelvraAuthService::requestCode(m_client, email, cancel);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logAuth(QStringLiteral("Request email code fail: ") + describeError(failure));
        std::rethrow_exception(failure);
    }
    logAuth(QStringLiteral("Request email code success"));
}

QCoro::Task<void> KelvraAccountStore::verifyCode(QString email, QString code, CancellationToken cancel)
{
    logAuth(QStringLiteral("Verify code start"));
    const QPointer<KelvraAccountStore> self(this);
    std::exception_ptr failure;
    try {
        requireUsableSecretStore();
        const AuthSession session = co_await KelvraAuthService::verifyCode(m_client, email, code, cancel);
        if (!self) {
            throw CancelledError();
        }

        // The service accepted the code: from here on this is the account, and every
        // operation of the previous one stops at its next check.
        m_generation = QUuid::createUuid();
        const QUuid expected = m_generation;
        ensureCurrent(expected, cancel);
        co_await ignoringFailure(m_tunnel.stopAll());
        if (!self) {
            throw CancelledError();
        }
        ensureCurrent(expected, cancel);

        if (!KelvraAuthStorage::save(session)) {
            throw KelvraKeychainError::cannotSaveSession();
        }
        setSession(session);
        setDevices({});
        writeOwner();
        Q_EMIT accountChanged();
        if (!m_session || !m_session->isValid()) {
            throw KelvraApiException(401, QStringLiteral("Invalid session token"));
        }
        QTimer::singleShot(0, this, [this, expected] { postSignInRefresh(expected); });
        logAuth(QStringLiteral("Verify code success"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logAuth(QStringLiteral("Verify code fail: ") + describeError(failure));
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> KelvraAccountStore::postSignInRefresh(QUuid expected)
{
    if (m_generation != expected) {
        co_return;
    }
    const QPointer<KelvraAccountStore> self(this);
    try {
        co_await refreshAccountDetails();
    } catch (...) {
    }
    if (!self || m_generation != expected) {
        co_return;
    }
    Q_EMIT signedIn();
}

QCoro::Task<void> KelvraAccountStore::refreshAccountDetails(CancellationToken cancel)
{
    const QUuid expected = m_generation;
    if (!m_session) {
        co_return;
    }
    const QPointer<KelvraAccountStore> self(this);
    const KelvraAccountDetails details = co_await KelvraAuthService::fetchAccount(m_client, m_session->token, cancel);
    if (!self) {
        throw CancelledError();
    }
    ensureCurrent(expected, cancel);
    setDevices(details.devices);
    setDeviceLimit(details.deviceLimit);
}

QCoro::Task<void> KelvraAccountStore::signOut()
{
    // Up to the first suspension nothing else runs, so no one sees half a sign-out.
    m_generation = QUuid::createUuid();
    KelvraAuthStorage::clear();
    setSession(std::nullopt);
    setDevices({});
    writeOwner();
    Q_EMIT accountChanged();
    const QPointer<KelvraAccountStore> self(this);
    // From copies: the store may be gone before the removal ends.
    const std::function<QCoro::Task<void>()> removeProductProfile = m_removeProductProfile;
    const std::shared_ptr<AsyncMutex> productProfileLock = m_productProfileLock;
    co_await ignoringFailure(m_tunnel.stopAll());
    {
        // An import of the previous account that is still writing finishes first (it then
        // finds the account changed and fails as cancelled); what it wrote is removed here.
        const AsyncMutex::Guard guard = co_await productProfileLock->lock();
        co_await ignoringFailure(removeProductProfile());
    }
    if (self) {
        Q_EMIT signedOut();
    }
}

void KelvraAccountStore::writeOwner()
{
    try {
        KelvraTunnelStateStore::shared().setOwner(accountOwnerID());
    } catch (...) {
        KelvraDiagnosticsLogger::log(QStringLiteral("storage"), QStringLiteral("account_owner_write_failed"));
    }
}

void KelvraAccountStore::setSession(std::optional<AuthSession> session)
{
    if (m_session == session) {
        return;
    }
    m_session = std::move(session);
    Q_EMIT sessionChanged();
}

void KelvraAccountStore::setDevices(QList<KelvraAccountDevice> devices)
{
    if (m_devices == devices) {
        return;
    }
    m_devices = std::move(devices);
    Q_EMIT devicesChanged();
}

void KelvraAccountStore::setDeviceLimit(qint64 limit)
{
    if (m_deviceLimit == limit) {
        return;
    }
    m_deviceLimit = limit;
    Q_EMIT deviceLimitChanged();
}

void KelvraAccountStore::markRestored()
{
    if (m_sessionRestored) {
        return;
    }
    m_sessionRestored = true;
    Q_EMIT sessionRestoredChanged();
}

} // namespace kelvra
