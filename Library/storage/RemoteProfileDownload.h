#pragma once
// The download of a remote engine profile: HTTPS only (plain HTTP only to this computer's
// loopback), a 2xx answer, at most maximumSize bytes, within timeout. Main thread only;
// never blocks it.

#include <QByteArray>
#include <QCoroTask>
#include <QUrl>

#include <chrono>

namespace kelvra::RemoteProfileDownload {

inline constexpr qint64 maximumSize = 8 * 1024 * 1024;
inline constexpr std::chrono::seconds timeout { 30 };

// Whether the address may be asked at all.
bool isAllowed(const QUrl& address);
// The body; throws DomainError("KelvraProfiles", …) with a clear description.
QCoro::Task<QByteArray> fetch(QUrl address);

} // namespace kelvra::RemoteProfileDownload
