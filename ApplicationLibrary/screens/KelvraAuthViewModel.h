#pragma once
// The state of the sign-in screen: the typed e-mail address and code, whether the code step
// is open, which request runs, the error line and the toast. Requests go to the account
// store; a request and a verification never overlap. Every opening starts empty, on the
// e-mail step. Main thread.

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/localization/KelvraStrings.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace kelvra {

class KelvraToastText;

class KelvraAuthViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY stateChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY stateChanged)
    Q_PROPERTY(bool showsCodeEntry READ showsCodeEntry NOTIFY stateChanged)
    Q_PROPERTY(bool sendingCode READ sendingCode NOTIFY stateChanged)
    Q_PROPERTY(bool verifyingCode READ verifyingCode NOTIFY stateChanged)

public:
    KelvraAuthViewModel(KelvraStrings strings, KelvraAccountStore& accountStore, std::function<void()> onSignedIn,
                        QObject* parent = nullptr);

    const KelvraStrings& strings() const { return m_strings; }
    const QString& email() const { return m_email; }
    void setEmail(const QString& email);
    const QString& code() const { return m_code; }
    void setCode(const QString& code);
    bool showsCodeEntry() const { return m_showsCodeEntry; }
    bool sendingCode() const { return m_sendingCode; }
    bool verifyingCode() const { return m_verifyingCode; }
    const std::optional<QString>& error() const { return m_error; }
    KelvraToastText* toast() const { return m_toast; }

    // The address is not checked here: blanks enable the button, the service trims them.
    bool canRequestCode() const { return !m_email.isEmpty() && !m_verifyingCode; }
    bool canVerify() const { return !m_code.isEmpty() && !m_sendingCode; }

    // Asks for a code; a refused request or a network that is away opens the code step too,
    // so a code that did arrive can still be entered.
    QCoro::Task<void> requestCode();
    // Signs in; the typed code stays in its field when the service refuses it.
    QCoro::Task<void> verifyCode();

    // What the error line says for a failure: the service's message, else the error's own
    // description, else the strings' connection error.
    static QString errorText(std::exception_ptr failure, const KelvraStrings& strings);

Q_SIGNALS:
    void stateChanged();

private:
    KelvraStrings m_strings;
    QPointer<KelvraAccountStore> m_accountStore;
    std::function<void()> m_onSignedIn;
    KelvraToastText* m_toast;
    QString m_email;
    QString m_code;
    bool m_showsCodeEntry = false;
    bool m_sendingCode = false;
    bool m_verifyingCode = false;
    std::optional<QString> m_error;
};

} // namespace kelvra
