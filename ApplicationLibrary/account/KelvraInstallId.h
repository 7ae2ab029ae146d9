#pragma once
// The texts that identify this installation to the service: the installation id (a random
// upper-case UUID in the user defaults), the anonymous device key (64 lower-case hex
// characters in the Secret Service), the operating system's version text and the
// application version with its build. Callable from any thread; never fails.

#include <QString>

namespace kelvra::KelvraInstallId {

inline const QString installIdKey = QStringLiteral("kelvra_install_id");
inline const QString deviceKeyService = QStringLiteral("com.holvrenta.kelvra.device");
inline const QString deviceKeyAccount = QStringLiteral("anonymous-device-key-v1");

// Created and stored on first use; a stored empty id is replaced.
QString value();
// Read from the Secret Service, created there on first use. When the Secret Service cannot
// keep it, the key made in this process is kept in memory (never written anywhere else)
// and reused until the process ends, so every request of the run carries the same key.
QString deviceKey();
// The operating system's name and version ("Debian GNU/Linux 12 (bookworm)").
QString deviceName();
// Version name, "+", build number ("1.24.0+429").
QString appVersion();

} // namespace kelvra::KelvraInstallId
