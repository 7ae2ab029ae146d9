#pragma once
// The secret that guards remote control: how strong one must be to be stored, and a new one
// made from the system's random source for a user who would rather not invent one.

#include <QByteArray>
#include <QString>

#include <optional>

namespace kelvra {
class SecretStore;
}

namespace kelvra::RemoteControlSecret {

inline constexpr int kMinimumCharacters = 16;
inline constexpr int kMinimumDifferentCharacters = 8;

// Why `secret` (UTF-8) is too weak to guard remote control; none when it is strong enough.
std::optional<QString> weakness(const QByteArray& secret);

// Whether remote control is set to listen (RemoteControlSettings) while the secret stored
// for it fails the rule, as one stored before the rule may: the listener then stays off.
// Reads the Secret Service, so it blocks a moment.
bool storedSecretIsWeak(SecretStore& secrets);

// 32 random bytes as unpadded base64url: 43 characters.
QByteArray generate();

} // namespace kelvra::RemoteControlSecret
