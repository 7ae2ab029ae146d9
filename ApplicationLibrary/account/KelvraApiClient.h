#pragma once
// The one client of the service's JSON API. Every request carries the identifying headers
// (version, installation id, device key) and, when the caller passes one, the session's
// bearer token; failed answers become KelvraApiException, transport failures KelvraUrlError.
// Requests go out through the client's QNetworkAccessManager on the main thread; callers
// await them there. Redirects are followed only within the request's own origin, so the
// token and the device key never reach another host. The client writes nothing to the
// diagnostics journal: its callers log. Whoever wants to know whether the service's
// answers still arrive (the data-plane monitor) observes responseObserved.

#include "Library/core/CancellationToken.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace kelvra {

class KelvraApiClient : public QObject {
    Q_OBJECT

public:
    // Extra headers in the caller's order; an entry replaces a common header of that name.
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    static constexpr std::chrono::milliseconds defaultAttemptTimeout { 15000 };

    struct Settings {
        // How long one attempt may take before it counts as timed out.
        std::chrono::milliseconds attemptTimeout = defaultAttemptTimeout;
        // The service's base address; absent: the configured one (KelvraServiceSettings),
        // read afresh for every request.
        std::optional<QUrl> apiBase;
    };

    explicit KelvraApiClient(QObject* parent = nullptr);
    explicit KelvraApiClient(Settings settings, QObject* parent = nullptr);

    // The client app/ builds at start-up.
    static KelvraApiClient& shared();

    // GET; retried after 350 ms and 900 ms when answered 502, 503 or 504. Gives the answer's
    // JSON object (empty for an empty body or a top-level array).
    QCoro::Task<nlohmann::json> get(QUrl url, std::optional<QString> bearerToken, Headers extraHeaders = {},
        CancellationToken cancel = {});
    // POST of a JSON object; never retried.
    QCoro::Task<nlohmann::json> post(QUrl url, nlohmann::json body, std::optional<QString> bearerToken, CancellationToken cancel = {});
    // DELETE; never retried. Gives the HTTP status (200 to 299).
    QCoro::Task<qint64> deleteResource(QUrl url, std::optional<QString> bearerToken, CancellationToken cancel = {});
    // One attempt: the status and the JSON object of a 2xx answer.
    QCoro::Task<std::pair<qint64, nlohmann::json>> send(QUrl url, QByteArray method, std::optional<QByteArray> body,
        std::optional<QString> bearerToken, Headers extraHeaders, CancellationToken cancel = {});

    std::chrono::milliseconds attemptTimeout() const { return m_settings.attemptTimeout; }
    // The service's base address followed by `path` ("/api/v2/…"), used as it stands. Throws
    // DomainError("KelvraService", …) when no base address is set or it is not a service
    // address (KelvraServiceSettings::checkServiceUrl).
    QUrl apiUrl(const QString& path) const;

    // The JSON object of a 2xx answer's body: empty for an empty body or a top-level array.
    // Throws DomainError("KelvraJSON", 2, …) for a body that is not JSON or another value.
    static nlohmann::json answerObject(const QByteArray& body);

    // The service's error text of a failed answer: "message", or "detail" when "message"
    // is missing; absent unless that value is non-empty text.
    static std::optional<QString> errorMessage(const QByteArray& body);

    // True for the transport failures a changed network causes (time-out, refused or lost
    // connection, no network, unknown host, DNS or TLS failure); false for everything else,
    // cancellation and every KelvraApiException included.
    static bool isTransientNetworkError(std::exception_ptr error);
    static bool isTransientNetworkError(const std::exception& error);

Q_SIGNALS:
    // True whenever an HTTP answer (of any status) arrived, false when a request failed with
    // a transient transport error; never for a cancelled request. Main thread.
    void responseObserved(bool responseArrived);

private:
    Settings m_settings;
    QNetworkAccessManager* m_network;
};

} // namespace kelvra
