/*
 * Splits a session over two stores: the token goes to SecretStore, the e-mail and expiry to
 * UserDefaults. Loading tries the current secret item, then the legacy item, then the legacy
 * default. A token found in an older place is moved by writing the new copy before removing the
 * old one, so a failed write does not lose it. The token alone decides whether a session exists.
 */
#include "ApplicationLibrary/account/KelvraAuthStorage.h"

#include "ApplicationLibrary/account/KelvraInternetDate.h"
#include "Library/core/Utf8.h"
#include "Library/storage/SecretStore.h"
#include "Library/storage/UserDefaults.h"

namespace kelvra::KelvraAuthStorage {
namespace {

std::optional<QString> readItem(const QString& service)
{
    const SecretStore::ReadResult result = SecretStore::shared().read(service, tokenAccount);
    // A failed read, an empty item and bytes that are not UTF-8 all count as no token, so the
    // search goes on to the next place. Without the UTF-8 check, fromUtf8 would silently put
    // replacement characters into the token.
    if (result.status != SecretStore::Status::ok || result.data.isEmpty() || !Utf8::isValid(result.data)) {
        return std::nullopt;
    }
    return QString::fromUtf8(result.data);
}

bool writeToken(const QString& token)
{
    return SecretStore::shared().write(tokenService, tokenAccount, token.toUtf8()) == SecretStore::Status::ok;
}

// A legacy token that cannot be written to the current item is not used, and stays.
std::optional<QString> migrateLegacyKeychainToken()
{
    const std::optional<QString> legacy = readItem(legacyTokenService);
    if (!legacy || !writeToken(*legacy)) {
        return std::nullopt;
    }
    // The result is not checked: should the old item stay, readToken still finds the current one
    // first.
    SecretStore::shared().remove(legacyTokenService, tokenAccount);
    return legacy;
}

std::optional<QString> readToken()
{
    if (auto token = readItem(tokenService)) {
        return token;
    }
    return migrateLegacyKeychainToken();
}

std::optional<QString> migrateLegacyDefaultsToken()
{
    UserDefaults& defaults = UserDefaults::standard();
    const std::optional<QString> legacy = defaults.string(legacyTokenKey);
    if (!legacy || legacy->isEmpty() || !writeToken(*legacy)) {
        return std::nullopt;
    }
    defaults.remove(legacyTokenKey);
    return legacy;
}

} // namespace

std::optional<AuthSession> load()
{
    std::optional<QString> token = readToken();
    if (!token) {
        token = migrateLegacyDefaultsToken();
    }
    if (!token || token->isEmpty()) {
        return std::nullopt;
    }
    const UserDefaults& defaults = UserDefaults::standard();
    AuthSession session;
    session.token = *token;
    session.email = defaults.string(emailKey).value_or(QString());
    if (const auto stored = defaults.string(expiresAtKey)) {
        session.expiresAt = KelvraInternetDate::parse(*stored, KelvraInternetDate::Fraction::refused);
    }
    return session;
}

void readAhead() { SecretStore::shared().readAhead(tokenService, tokenAccount); }

bool save(const AuthSession& session)
{
    // The token goes first, so that a failure leaves the earlier e-mail and expiry untouched.
    if (!writeToken(session.token)) {
        return false;
    }
    UserDefaults& defaults = UserDefaults::standard();
    defaults.remove(legacyTokenKey);
    defaults.set(emailKey, session.email);
    if (session.expiresAt) {
        defaults.set(expiresAtKey, KelvraInternetDate::format(*session.expiresAt));
    } else {
        // Otherwise the previous session's expiry would be loaded together with the new token.
        defaults.remove(expiresAtKey);
    }
    defaults.synchronize();
    return true;
}

// The token is removed from all three places, because one left in an older place would be migrated
// by the next load and bring the session back.
void clear()
{
    SecretStore::shared().remove(tokenService, tokenAccount);
    SecretStore::shared().remove(legacyTokenService, tokenAccount);
    UserDefaults& defaults = UserDefaults::standard();
    defaults.remove(legacyTokenKey);
    defaults.remove(emailKey);
    defaults.remove(expiresAtKey);
    defaults.synchronize();
}

} // namespace kelvra::KelvraAuthStorage
