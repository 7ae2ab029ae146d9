// The account store's operations that change the account on the service: removing a
// device and deleting the account.

#include "ApplicationLibrary/account/KelvraAccountStore.h"

#include "ApplicationLibrary/account/KelvraApiException.h"
#include "ApplicationLibrary/account/KelvraAuthService.h"
#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"
#include "ApplicationLibrary/account/KelvraInstallId.h"
#include "Library/core/CancelledError.h"

#include <QPointer>

namespace kelvra {

QCoro::Task<void> KelvraAccountStore::disconnectDevice(QString installId, CancellationToken cancel)
{
    // Captured before the first suspension: a sign-in or sign-out during the request then makes
    // ensureCurrent() throw, instead of the reload running for another account.
    const QUuid expected = m_generation;
    // This installation cannot remove itself; sign-out is the way.
    if (installId == KelvraInstallId::value() || !m_session) {
        co_return;
    }
    const QPointer<KelvraAccountStore> self(this);
    co_await KelvraAuthService::disconnectDevice(m_client, m_session->token, installId, cancel);
    if (!self) {
        throw CancelledError();
    }
    ensureCurrent(expected, cancel);
    // A failed reload reaches the caller even though the service has already removed the device.
    co_await refreshAccountDetails(cancel);
}

// Deletes on the service first and clears locally only after that succeeded, so a refused request
// leaves the session in place. Signed out, it throws with status 0, where disconnectDevice()
// returns quietly.
QCoro::Task<void> KelvraAccountStore::deleteAccount(CancellationToken cancel)
{
    const QUuid expected = m_generation;
    if (!m_session) {
        throw KelvraApiException(0, QStringLiteral("Not signed in"));
    }
    const QPointer<KelvraAccountStore> self(this);
    std::exception_ptr failure;
    try {
        const qint64 status = co_await KelvraAuthService::deleteAccount(m_client, m_session->token, cancel);
        if (!self) {
            throw CancelledError();
        }
        ensureCurrent(expected, cancel);
        logAuth(QStringLiteral("account_delete_http_status status=") + QString::number(status));
        logAuth(QStringLiteral("account_delete_server_success"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Rethrown to sort by type: a service answer is logged with its status, anything else,
        // cancellation included, by its description. logAuth() is static, so this also works when
        // the store is already gone.
        try {
            std::rethrow_exception(failure);
        } catch (const KelvraApiException& error) {
            logAuth(QStringLiteral("account_delete_http_status status=") + QString::number(error.statusCode()));
            logAuth(QStringLiteral("account_delete_server_fail reason=") + error.message());
            throw KelvraApiException(error.statusCode(), error.message());
        } catch (...) {
            logAuth(QStringLiteral("account_delete_server_fail reason=") + describeError(failure));
            throw;
        }
    }
    // signOut() takes no token, so this is the last point where a cancellation can stop the local
    // clear.
    ensureCurrent(expected, cancel);
    co_await signOut();
    logAuth(QStringLiteral("account_delete_local_clear_done"));
}

} // namespace kelvra
