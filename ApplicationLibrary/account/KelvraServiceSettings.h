#pragma once
// The service API's base address: the environment variable KELVRA_API_BASE, else the user
// default "kelvra_api_base". Only HTTPS is accepted, except plain HTTP to this computer
// (a loopback host), so the session token never travels in the clear.

#include <QString>
#include <QUrl>

#include <optional>

namespace kelvra::KelvraServiceSettings {

inline const QString apiBaseKey = QStringLiteral("kelvra_api_base");

// The configured base address, read afresh at every call; absent when none is set. Not
// checked: use apiBase() for a request.
std::optional<QUrl> configuredApiBase();

// The checked base address. Throws DomainError("KelvraService", …) when none is set or it
// is neither HTTPS nor HTTP to a loopback host.
QUrl apiBase();

// The base address followed by `path` ("/api/v2/…"), which is used as it stands, so
// percent-encoded segments stay encoded.
QUrl apiUrl(const QString& path);
// The same on a given base address, checked as apiBase() checks the configured one.
QUrl apiUrl(const QUrl& base, const QString& path);

// Throws DomainError("KelvraService", …) unless `url` is HTTPS with a host, or HTTP to a
// loopback host ("localhost", 127.0.0.0/8, ::1).
void checkServiceUrl(const QUrl& url);

// "localhost" (any letter case), 127.0.0.0/8 or ::1: the hosts plain HTTP may go to.
bool isLoopbackHost(const QString& host);

} // namespace kelvra::KelvraServiceSettings
