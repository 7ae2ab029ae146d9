#pragma once
// The one client of the service's JSON API. Every request carries the identifying headers
// (version, installation id, device key) and, when the caller passes one, the session's
// bearer token; failed answers become KelvraApiException, transport failures KelvraUrlError.
// Requests go out through one QNetworkAccessManager on the main thread; callers await them
// there. Redirects are followed only within the request's own origin, so the token and the
// device key never reach another host. The client writes nothing to the diagnostics
// journal: its callers log.

#include "Library/core/CancellationToken.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace kelvra {

class KelvraApiClient {
public:
    KelvraApiClient() = delete;

    // Extra headers in the caller's order; an entry replaces a common header of that name.
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    // Told true whenever an HTTP answer (of any status) arrived, false when a request failed
    // with a transient transport error; never for a cancelled request. Runs on the main
    // thread and must return quickly.
    using ResponseHook = std::function<void(bool)>;

    // GET; retried after 350 ms and 900 ms when answered 502, 503 or 504. Gives the answer's
    // JSON object (empty for an empty body or a top-level array).
    static QCoro::Task<nlohmann::json> get(QUrl url, std::optional<QString> bearerToken, Headers extraHeaders = {},
        CancellationToken cancel = {});
    // POST of a JSON object; never retried.
    static QCoro::Task<nlohmann::json> post(QUrl url, nlohmann::json body, std::optional<QString> bearerToken,
        CancellationToken cancel = {});
    // DELETE; never retried. Gives the HTTP status (200 to 299).
    static QCoro::Task<qint64> deleteResource(QUrl url, std::optional<QString> bearerToken, CancellationToken cancel = {});
    // One attempt: the status and the JSON object of a 2xx answer.
    static QCoro::Task<std::pair<qint64, nlohmann::json>> send(QUrl url, QByteArray method, std::optional<QByteArray> body,
        std::optional<QString> bearerToken, Headers extraHeaders, CancellationToken cancel = {});

    // The service's error text of a failed answer: "message", or "detail" when "message"
    // is missing; absent unless that value is non-empty text.
    static std::optional<QString> errorMessage(const QByteArray& body);

    // True for the transport failures a changed network causes (time-out, refused or lost
    // connection, no network, unknown host, DNS or TLS failure); false for everything else,
    // cancellation and every KelvraApiException included.
    static bool isTransientNetworkError(std::exception_ptr error);
    static bool isTransientNetworkError(const std::exception& error);

    static ResponseHook responseHook();
    static void setResponseHook(ResponseHook hook);

    // How long one attempt may take before it counts as timed out (15 seconds; tests use less).
    static std::chrono::milliseconds attemptTimeout();
    static void setAttemptTimeout(std::chrono::milliseconds timeout);
    static constexpr std::chrono::milliseconds defaultAttemptTimeout { 15000 };
};

} // namespace kelvra
