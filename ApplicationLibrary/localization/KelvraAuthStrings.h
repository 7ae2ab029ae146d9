#pragma once
// Texts of sign-in, sign-out and account deletion, for one interface language. Built only by KelvraStringCatalog.

#include <QString>

namespace kelvra {

struct KelvraAuthStrings {
    QString signIn;
    QString email;
    QString getCode;
    QString requestNewCode;
    QString existingCodeHint;
    QString enterCode;
    QString confirm;
    QString sendingCode;
    QString verifyingCode;
    QString codeSent;
    QString signedIn;
    QString signOut;
    QString signOutTitle;
    QString signOutMessage;
    QString cancel;
    QString signOutConfirm;
    QString deleteAccount;
    QString deleteAccountTitle;
    QString deleteAccountMessage;
    QString deleteAccountConfirm;
    QString deleteAccountFailed;
    QString deletingAccount;

    bool operator==(const KelvraAuthStrings&) const = default;
};

} // namespace kelvra
