/*
 * Turns each account action into a call on the caller's KelvraApiClient and converts the answer
 * into a typed value or an exception. The two sign-in steps share one identity body and send no
 * bearer token; the account calls carry the token passed in. Exceptions from the client go through
 * uncaught, and the checks made here throw the same KelvraApiException type.
 */
#include "ApplicationLibrary/account/KelvraAuthService.h"

#include "ApplicationLibrary/account/KelvraApiClient.h"
#include "ApplicationLibrary/account/KelvraApiException.h"
#include "ApplicationLibrary/account/KelvraInstallId.h"
#include "ApplicationLibrary/account/KelvraModelParsers.h"

#include <nlohmann/json.hpp>

namespace kelvra::KelvraAuthService {
namespace {

std::string utf8(const QString& text) { return text.toStdString(); }

// Both sign-in steps build their body here, so the code is requested and verified with the same
// identity fields. Spaces around the e-mail are removed, but its letter case goes out as typed.
nlohmann::json identityBody(const QString& email)
{
    return nlohmann::json {
        { "email", utf8(email.trimmed()) },
        { "install_id", utf8(KelvraInstallId::value()) },
        { "device_key", utf8(KelvraInstallId::deviceKey()) },
        { "device_name", utf8(KelvraInstallId::deviceName()) },
        { "app_version", utf8(KelvraInstallId::appVersion()) },
    };
}

void checkDeleteStatus(qint64 status)
{
    // The client lets 200 to 299 through; this narrows it further. A 204 passes, while a 202
    // throws with 202 as the exception's status.
    if (status != 200 && status != 204) {
        throw KelvraApiException(status, QStringLiteral("Unexpected delete status HTTP ") + QString::number(status));
    }
}

} // namespace

std::optional<QByteArray> encodedDeviceSegment(const QString& installId)
{
    // In a URL path "." and ".." are steps, not names, and an empty id would leave the path ending
    // at "devices/"; none of them would address a single device.
    if (installId.isEmpty() || installId == QLatin1String(".") || installId == QLatin1String("..")) {
        return std::nullopt;
    }
    // toPercentEncoding keeps letters, digits and "-._~" by itself.
    return installId.toUtf8().toPercentEncoding("!$&'()*+,;=:@");
}

// The strings are taken by value because a coroutine can outlive the caller's arguments. The
// client is a reference and must live until the task ends.
QCoro::Task<void> requestCode(KelvraApiClient& client, QString email, CancellationToken cancel)
{
    co_await client.post(client.apiUrl(QStringLiteral("/api/v2/auth/request-code")),
        identityBody(email), std::nullopt, cancel);
}

QCoro::Task<AuthSession> verifyCode(KelvraApiClient& client, QString email, QString code, CancellationToken cancel)
{
    nlohmann::json body = identityBody(email);
    body["code"] = utf8(code.trimmed());
    const nlohmann::json answer = co_await client.post(
        client.apiUrl(QStringLiteral("/api/v2/auth/verify-code")), body, std::nullopt, cancel);
    AuthSession session = KelvraModelParsers::parseSession(answer);
    // A 2xx answer can still lack a usable session. Status 0 tells callers that this check failed,
    // not the HTTP exchange.
    if (!session.isValid()) {
        throw KelvraApiException(0, QStringLiteral("Invalid session token"));
    }
    co_return session;
}

QCoro::Task<KelvraAccountDetails> fetchAccount(KelvraApiClient& client, QString bearerToken, CancellationToken cancel)
{
    const nlohmann::json answer
        = co_await client.get(client.apiUrl(QStringLiteral("/api/v2/account/me")), bearerToken, {}, cancel);
    co_return KelvraModelParsers::parseAccountDetails(answer);
}

QCoro::Task<void> disconnectDevice(KelvraApiClient& client, QString bearerToken, QString installId, CancellationToken cancel)
{
    const std::optional<QByteArray> segment = encodedDeviceSegment(installId);
    if (!segment) {
        throw KelvraApiException(0, QStringLiteral("Invalid device id"));
    }
    // apiUrl uses the path as it stands, so the id must be encoded before it is joined: "a/b"
    // arrives as "a%2Fb" and its slash opens no further segment. The encoded bytes are plain
    // ASCII, so fromLatin1 loses nothing.
    const QUrl url = client.apiUrl(QStringLiteral("/api/v2/account/devices/") + QString::fromLatin1(*segment));
    checkDeleteStatus(co_await client.deleteResource(url, bearerToken, cancel));
}

QCoro::Task<qint64> deleteAccount(KelvraApiClient& client, QString bearerToken, CancellationToken cancel)
{
    const qint64 status
        = co_await client.deleteResource(client.apiUrl(QStringLiteral("/api/v2/account/delete")), bearerToken, cancel);
    checkDeleteStatus(status);
    co_return status;
}

} // namespace kelvra::KelvraAuthService
