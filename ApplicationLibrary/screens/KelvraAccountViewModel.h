#pragma once
// The state of the account screen: which confirmation is open, whether a sign-out or an
// account deletion runs, and the toast. The session itself is read from the account store
// each time the screen draws. Main thread.

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/localization/KelvraStrings.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>

namespace kelvra {

class KelvraSessionWatch;
class KelvraToastText;

class KelvraAccountViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool signingOut READ signingOut NOTIFY stateChanged)
    Q_PROPERTY(bool deletingAccount READ deletingAccount NOTIFY stateChanged)
    Q_PROPERTY(bool showSignOutDialog READ showSignOutDialog NOTIFY stateChanged)
    Q_PROPERTY(bool showDeleteAccountDialog READ showDeleteAccountDialog NOTIFY stateChanged)

public:
    KelvraAccountViewModel(KelvraStrings strings, KelvraAccountStore& accountStore, std::function<void()> onBack,
                           QObject* parent = nullptr);

    const KelvraStrings& strings() const { return m_strings; }
    bool signingOut() const { return m_signingOut; }
    bool deletingAccount() const { return m_deletingAccount; }
    bool showSignOutDialog() const { return m_showSignOutDialog; }
    bool showDeleteAccountDialog() const { return m_showDeleteAccountDialog; }
    KelvraToastText* toast() const { return m_toast; }

    // A valid session: the e-mail card and the two buttons; otherwise the sign-in prompt.
    bool signedIn() const;
    // The session's e-mail address as stored (empty when signed out).
    QString email() const;
    bool canSignOut() const { return !m_signingOut && !m_deletingAccount; }
    bool canDelete() const { return !m_signingOut && !m_deletingAccount; }

    void requestSignOut();
    void cancelSignOut();
    // Closes the confirmation, signs out and goes back.
    QCoro::Task<void> confirmSignOut();

    // Journals the request, then opens the confirmation.
    void requestDeleteAccount();
    void dismissDeleteAccount();
    // Closes the confirmation, journals the confirmation and deletes the account: back on
    // success, a toast on any failure (the session then stays).
    QCoro::Task<void> confirmDeleteAccount();

Q_SIGNALS:
    void stateChanged();

private:
    void runBack();

    KelvraStrings m_strings;
    QPointer<KelvraAccountStore> m_accountStore;
    std::function<void()> m_onBack;
    KelvraSessionWatch* m_session;
    KelvraToastText* m_toast;
    bool m_signingOut = false;
    bool m_deletingAccount = false;
    bool m_showSignOutDialog = false;
    bool m_showDeleteAccountDialog = false;
};

} // namespace kelvra
