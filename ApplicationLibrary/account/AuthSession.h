#pragma once
// The signed-in session: the bearer token, the account's e-mail and the session's end.

#include <QDateTime>
#include <QString>

#include <optional>

namespace kelvra {

struct AuthSession {
    QString token;
    QString email;
    std::optional<QDateTime> expiresAt;

    // Usable: a token, and no end or an end strictly after `now`.
    bool isValid(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;

    bool operator==(const AuthSession&) const = default;
};

} // namespace kelvra
