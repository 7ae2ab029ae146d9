/*
 * Runs the confirmed sign-out and account deletion and holds the flags the screen draws from. Each
 * action has two steps: a request opens its confirmation, and confirming closes it, sets the
 * running flag, awaits the store and goes back, or shows a toast if a deletion fails. Session
 * changes are passed on through the same stateChanged signal. While one operation runs, canSignOut
 * and canDelete refuse a new request.
 */
#include "ApplicationLibrary/screens/KelvraAccountViewModel.h"

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"
#include "ApplicationLibrary/screens/KelvraSessionWatch.h"
#include "ApplicationLibrary/screens/KelvraToastText.h"

namespace kelvra {

namespace {

const QString authCategory = QStringLiteral("auth");

} // namespace

KelvraAccountViewModel::KelvraAccountViewModel(KelvraStrings strings, KelvraAccountStore& accountStore,
                                               std::function<void()> onBack, QObject* parent)
    : QObject(parent)
    , m_strings(std::move(strings))
    , m_accountStore(&accountStore)
    , m_onBack(std::move(onBack))
    , m_session(new KelvraSessionWatch(accountStore, this))
    , m_toast(new KelvraToastText(this))
{
    connect(m_session, &KelvraSessionWatch::changed, this, &KelvraAccountViewModel::stateChanged);
}

bool KelvraAccountViewModel::signedIn() const
{
    return m_session->signedIn();
}

QString KelvraAccountViewModel::email() const
{
    // The store is held by a QPointer, so it may be gone altogether or have no session; either way
    // the result is empty.
    return m_accountStore && m_accountStore->session() ? m_accountStore->session()->email : QString();
}

void KelvraAccountViewModel::runBack()
{
    // From a copy: the host usually closes the screen, and with it this model, from here.
    const std::function<void()> onBack = m_onBack;
    if (onBack) {
        onBack();
    }
}

void KelvraAccountViewModel::requestSignOut()
{
    if (!canSignOut()) {
        return;
    }
    m_showSignOutDialog = true;
    Q_EMIT stateChanged();
}

void KelvraAccountViewModel::cancelSignOut()
{
    m_showSignOutDialog = false;
    Q_EMIT stateChanged();
}

QCoro::Task<void> KelvraAccountViewModel::confirmSignOut()
{
    m_showSignOutDialog = false;
    // Checked again because an operation may have started, or the store gone, since the dialog
    // opened.
    if (!canSignOut() || !m_accountStore) {
        Q_EMIT stateChanged();
        co_return;
    }
    QPointer<KelvraAccountViewModel> self(this);
    m_signingOut = true;
    Q_EMIT stateChanged();
    co_await m_accountStore->signOut();
    if (!self) {
        co_return;
    }
    // The running flag stays set while going back, so sign-out can't be requested again from
    // inside the callback. self is tested once more afterwards because the callback may delete
    // this model.
    runBack();
    if (!self) {
        co_return;
    }
    m_signingOut = false;
    Q_EMIT stateChanged();
}

void KelvraAccountViewModel::requestDeleteAccount()
{
    if (!canDelete()) {
        return;
    }
    KelvraDiagnosticsLogger::log(authCategory, QStringLiteral("account_delete_requested"));
    m_showDeleteAccountDialog = true;
    Q_EMIT stateChanged();
}

void KelvraAccountViewModel::dismissDeleteAccount()
{
    // Once the deletion runs, dismissing no longer has an effect.
    if (m_deletingAccount) {
        return;
    }
    m_showDeleteAccountDialog = false;
    Q_EMIT stateChanged();
}

QCoro::Task<void> KelvraAccountViewModel::confirmDeleteAccount()
{
    m_showDeleteAccountDialog = false;
    if (m_deletingAccount || !m_accountStore) {
        Q_EMIT stateChanged();
        co_return;
    }
    QPointer<KelvraAccountViewModel> self(this);
    KelvraDiagnosticsLogger::log(authCategory, QStringLiteral("account_delete_confirmed"));
    m_deletingAccount = true;
    Q_EMIT stateChanged();

    // Carries the result out of the try block, so that an exception from runBack isn't taken for a
    // failed deletion.
    bool deleted = false;
    try {
        co_await m_accountStore->deleteAccount();
        deleted = true;
    } catch (...) {
        // Every failure reads the same to the user, cancellation by a change of account
        // included; the store has journalled the cause.
    }
    if (!self) {
        co_return;
    }
    if (deleted) {
        runBack();
        if (!self) {
            co_return;
        }
    } else {
        m_toast->setValue(m_strings.auth.deleteAccountFailed);
    }
    m_deletingAccount = false;
    Q_EMIT stateChanged();
}

} // namespace kelvra
