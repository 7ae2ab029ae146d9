#pragma once
// Keeps the signed-in session across launches: the token in the Secret Service, the e-mail
// and the expiry in the standard user defaults. A token left by older versions (an older
// Secret Service item, and before that a user default) is moved into the current item
// once. Storage decides nothing about validity. Main thread; never throws.

#include "ApplicationLibrary/account/AuthSession.h"

#include <optional>

namespace kelvra::KelvraAuthStorage {

inline const QString tokenService = QStringLiteral("com.holvrenta.kelvra.auth.macos.v2");
inline const QString legacyTokenService = QStringLiteral("com.holvrenta.kelvra.auth");
inline const QString tokenAccount = QStringLiteral("session-token");
inline const QString emailKey = QStringLiteral("kelvra_session_email");
inline const QString expiresAtKey = QStringLiteral("kelvra_session_expires_at");
inline const QString legacyTokenKey = QStringLiteral("kelvra_session_token");

// Absent when no token is stored in any of the three places.
std::optional<AuthSession> load();
// Starts reading the stored token now, for the load() that follows soon.
void readAhead();
// False when the token could not be stored; nothing else is changed then.
bool save(const AuthSession& session);
void clear();

} // namespace kelvra::KelvraAuthStorage
