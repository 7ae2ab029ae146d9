/*
 * Holds the two-step sign-in form as plain values and runs its two coroutines against the account
 * store. The setters and both coroutines announce changes through the one stateChanged signal, so
 * a listener rereads the whole state. Each coroutine sets its busy flag before it suspends, and
 * that flag closes the other's guard in canRequestCode or canVerify. A failure is kept as an
 * exception_ptr until the model is known to be alive, then becomes the error line unless it was a
 * cancellation.
 */
#include "ApplicationLibrary/screens/KelvraAuthViewModel.h"

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/account/KelvraApiClient.h"
#include "ApplicationLibrary/account/KelvraApiException.h"
#include "ApplicationLibrary/screens/KelvraToastText.h"
#include "Library/core/CancelledError.h"

namespace kelvra {

namespace {

constexpr qint64 tooManyRequests = 429;

// Decides whether a failed request should still open the code step: a transient network error and
// status 429 give true, status 400 for instance gives false. The failure must not be null, because
// it is rethrown to find its type.
bool opensCodeStep(std::exception_ptr failure)
{
    if (KelvraApiClient::isTransientNetworkError(failure)) {
        return true;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const KelvraApiException& error) {
        return error.statusCode() == tooManyRequests;
    } catch (...) {
        return false;
    }
}

} // namespace

KelvraAuthViewModel::KelvraAuthViewModel(KelvraStrings strings, KelvraAccountStore& accountStore,
                                         std::function<void()> onSignedIn, QObject* parent)
    : QObject(parent)
    , m_strings(std::move(strings))
    , m_accountStore(&accountStore)
    , m_onSignedIn(std::move(onSignedIn))
    , m_toast(new KelvraToastText(this))
{
}

void KelvraAuthViewModel::setEmail(const QString& email)
{
    if (m_email != email) {
        m_email = email;
        Q_EMIT stateChanged();
    }
}

void KelvraAuthViewModel::setCode(const QString& code)
{
    if (m_code != code) {
        m_code = code;
        Q_EMIT stateChanged();
    }
}

QString KelvraAuthViewModel::errorText(std::exception_ptr failure, const KelvraStrings& strings)
{
    QString text;
    try {
        std::rethrow_exception(failure);
    } catch (const KelvraApiException& error) {
        text = error.message();
    } catch (const Error& error) {
        text = error.description();
    } catch (const std::exception& error) {
        text = QString::fromUtf8(error.what());
    } catch (...) {
    }
    // Only the test trims: a message of blanks gives the connection error, while one with text
    // goes out with its own spaces.
    return text.trimmed().isEmpty() ? strings.connectionError : text;
}

QCoro::Task<void> KelvraAuthViewModel::requestCode()
{
    if (!canRequestCode() || m_sendingCode || !m_accountStore) {
        co_return;
    }
    // Guards the members after the co_await: the model may be destroyed while the coroutine is
    // suspended, and this pointer then reads null.
    QPointer<KelvraAuthViewModel> self(this);
    m_sendingCode = true;
    m_error.reset();
    m_toast->clear();
    Q_EMIT stateChanged();

    std::exception_ptr failure;
    try {
        co_await m_accountStore->requestEmailCode(m_email);
    } catch (...) {
        failure = std::current_exception();
    }
    // The screen may have been closed while the request ran.
    if (!self) {
        co_return;
    }
    if (!failure) {
        m_showsCodeEntry = true;
        m_toast->setValue(m_strings.auth.codeSent);
    } else if (!isCancellation(failure)) {
        if (opensCodeStep(failure)) {
            m_showsCodeEntry = true;
        }
        m_error = errorText(failure, m_strings);
    }
    // Reached after success, failure and cancellation alike; a path that skipped it would leave
    // later requests refused by the guard.
    m_sendingCode = false;
    Q_EMIT stateChanged();
}

QCoro::Task<void> KelvraAuthViewModel::verifyCode()
{
    if (!canVerify() || m_verifyingCode || !m_accountStore) {
        co_return;
    }
    QPointer<KelvraAuthViewModel> self(this);
    m_verifyingCode = true;
    m_error.reset();
    Q_EMIT stateChanged();

    std::exception_ptr failure;
    try {
        co_await m_accountStore->verifyCode(m_email, m_code);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (!failure) {
        m_toast->setValue(m_strings.auth.signedIn);
        // From a copy: the host may close the screen, and with it this model, from the callback.
        const std::function<void()> onSignedIn = m_onSignedIn;
        if (onSignedIn) {
            onSignedIn();
        }
        if (!self) {
            co_return;
        }
    } else if (!isCancellation(failure)) {
        m_error = errorText(failure, m_strings);
    }
    // Cleared only after the callback, so a verifyCode call made from inside it returns at once.
    m_verifyingCode = false;
    Q_EMIT stateChanged();
}

} // namespace kelvra
