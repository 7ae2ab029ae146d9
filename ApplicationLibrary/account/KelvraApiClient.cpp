#include "ApplicationLibrary/account/KelvraApiClient.h"

#include "ApplicationLibrary/account/KelvraApiException.h"
#include "ApplicationLibrary/account/KelvraInstallId.h"
#include "ApplicationLibrary/account/KelvraServiceError.h"
#include "ApplicationLibrary/account/KelvraServiceSettings.h"
#include "ApplicationLibrary/account/KelvraUiConfig.h"
#include "ApplicationLibrary/account/KelvraUrlError.h"
#include "Library/core/BlockingIO.h"
#include "Library/core/CancellableSleep.h"
#include "Library/core/CancelledError.h"
#include "Library/core/JsonError.h"
#include "Library/core/SharedInstance.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <memory>
#include <mutex>

namespace kelvra {
namespace {

JsonError jsonError(const char* reason) { return JsonError::unreadableAnswer(QString::fromUtf8(reason)); }

// A header value ends at a line break; one inside a value (say, a tampered stored token)
// would start a header of its own.
QByteArray checkedHeaderValue(const QByteArray& name, const QByteArray& value)
{
    if (value.contains('\r') || value.contains('\n') || value.contains('\0')) {
        throw KelvraServiceError::lineBreakInHeader(QString::fromLatin1(name));
    }
    return value;
}

QNetworkRequest buildRequest(const QUrl& url, const std::optional<QString>& bearerToken, const KelvraApiClient::Headers& extraHeaders)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
    auto set = [&request](const QByteArray& name, const QByteArray& value) {
        request.setRawHeader(name, checkedHeaderValue(name, value));
    };
    set("Accept", "application/json");
    set("Content-Type", "application/json");
    set("X-Kelvra-Version-Code", QByteArray::number(KelvraUiConfig::buildNumber()));
    set("X-Kelvra-Version-Name", KelvraUiConfig::version().toUtf8());
    set("X-Kelvra-Install-Id", KelvraInstallId::value().toUtf8());
    set("X-Kelvra-Device-Key", KelvraInstallId::deviceKey().toUtf8());
    if (bearerToken && !bearerToken->isEmpty()) {
        set("Authorization", "Bearer " + bearerToken->toUtf8());
    }
    for (const auto& [name, value] : extraHeaders) {
        set(name, value);
    }
    return request;
}

// Lets a canceller on any thread reach the reply while, and only while, it is in flight.
struct ReplyHandle {
    std::mutex mutex;
    QNetworkReply* reply = nullptr;
    bool cancelled = false;
};

struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

enum class AttemptEnd { finished, timedOut, cancelled };

// Waits for the reply; our own timer marks a time-out before it aborts the request, so a
// time-out and a caller's cancellation stay apart.
QCoro::Task<AttemptEnd> awaitReply(QNetworkReply* reply, std::chrono::milliseconds attemptTimeout, CancellationToken cancel)
{
    auto handle = std::make_shared<ReplyHandle>();
    handle->reply = reply;
    const quint64 registration = cancel.onCancel([handle] {
        std::lock_guard lock(handle->mutex);
        handle->cancelled = true;
        if (QNetworkReply* target = handle->reply) {
            QMetaObject::invokeMethod(target, [target] { target->abort(); }, Qt::QueuedConnection);
        }
    });
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, reply, [reply, &timedOut] {
        timedOut = true;
        reply->abort();
    });
    timer.start(attemptTimeout);
    co_await reply;
    timer.stop();
    cancel.remove(registration);
    bool cancelled = false;
    {
        std::lock_guard lock(handle->mutex);
        handle->reply = nullptr;
        cancelled = handle->cancelled;
    }
    if (cancelled || cancel.isCancelled()) {
        co_return AttemptEnd::cancelled;
    }
    co_return timedOut ? AttemptEnd::timedOut : AttemptEnd::finished;
}

bool isTransportError(QNetworkReply::NetworkError error)
{
    // Qt numbers connection-level and proxy errors below 200; content and protocol errors
    // (the 4xx and 5xx answers among them) come after.
    return error != QNetworkReply::NoError && int(error) < 200;
}

} // namespace

KelvraApiClient::KelvraApiClient(QObject* parent) : KelvraApiClient(Settings(), parent) {}

KelvraApiClient::KelvraApiClient(Settings settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_network(new QNetworkAccessManager(this))
{
}

KelvraApiClient& KelvraApiClient::shared() { return SharedInstance<KelvraApiClient>::get("KelvraApiClient"); }

QUrl KelvraApiClient::apiUrl(const QString& path) const
{
    return m_settings.apiBase ? KelvraServiceSettings::apiUrl(*m_settings.apiBase, path) : KelvraServiceSettings::apiUrl(path);
}

QCoro::Task<std::pair<qint64, nlohmann::json>> KelvraApiClient::send(QUrl url, QByteArray method, std::optional<QByteArray> body,
    std::optional<QString> bearerToken, Headers extraHeaders, CancellationToken cancel)
{
    cancel.throwIfCancelled();
    KelvraServiceSettings::checkServiceUrl(url);
    const QNetworkRequest request = buildRequest(url, bearerToken, extraHeaders);
    Q_ASSERT(QThread::currentThread() == thread());
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(m_network->sendCustomRequest(request, method, body.value_or(QByteArray())));
    // The reply hands its request to the network thread from the event loop; at start-up the
    // main thread builds the window before it returns there, and the request would wait for
    // that instead of going out beside it.
    QCoreApplication::sendPostedEvents(reply.get(), QEvent::MetaCall);

    // Nothing is told by a client that was destroyed while the request ran.
    const QPointer<KelvraApiClient> self(this);
    const AttemptEnd end = co_await awaitReply(reply.get(), m_settings.attemptTimeout, cancel);
    if (end == AttemptEnd::cancelled || !self) {
        throw CancelledError();
    }
    if (end == AttemptEnd::timedOut) {
        Q_EMIT responseObserved(false);
        throw KelvraUrlError::timedOutError();
    }

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid() && reply->error() != QNetworkReply::NoError) {
        const KelvraUrlError error = KelvraUrlError::fromReplyError(reply->error(), reply->errorString());
        if (error.isTransient()) {
            Q_EMIT responseObserved(false);
        }
        throw error;
    }
    // An answer arrived, whatever its status.
    Q_EMIT responseObserved(true);
    const qint64 status = statusAttribute.isValid() ? statusAttribute.toLongLong() : 0;
    const QByteArray data = reply->readAll();
    if (status >= 200 && status <= 299) {
        if (isTransportError(reply->error())) {
            // The head arrived but the body was cut off.
            throw KelvraUrlError::fromReplyError(reply->error(), reply->errorString());
        }
        // A large answer (a catalog of thousands of servers) is decoded on a worker thread,
        // so the event loop is not held for it; a small one costs less than the hop.
        constexpr qsizetype kLargeAnswer = 256 * 1024;
        if (data.size() < kLargeAnswer) {
            co_return std::pair { status, answerObject(data) };
        }
        co_return std::pair { status, co_await BlockingIO::run([data] { return answerObject(data); }) };
    }
    throw KelvraApiException(status, errorMessage(data).value_or(QStringLiteral("HTTP ") + QString::number(status)));
}

QCoro::Task<nlohmann::json> KelvraApiClient::get(QUrl url, std::optional<QString> bearerToken, Headers extraHeaders, CancellationToken cancel)
{
    static constexpr std::chrono::milliseconds pauses[] = { std::chrono::milliseconds(350), std::chrono::milliseconds(900) };
    // The client may be destroyed during a pause (its owner went, or the program quits).
    const QPointer<KelvraApiClient> self(this);
    for (int attempt = 0;; ++attempt) {
        try {
            auto [status, object] = co_await send(url, "GET", std::nullopt, bearerToken, extraHeaders, cancel);
            co_return std::move(object);
        } catch (const KelvraApiException& error) {
            const qint64 code = error.statusCode();
            const bool retryable = code == 502 || code == 503 || code == 504;
            if (!retryable || attempt >= 2) {
                throw;
            }
        }
        co_await sleepFor(pauses[attempt], cancel);
        if (!self) {
            throw CancelledError();
        }
    }
}

QCoro::Task<nlohmann::json> KelvraApiClient::post(QUrl url, nlohmann::json body, std::optional<QString> bearerToken, CancellationToken cancel)
{
    QByteArray bytes;
    try {
        bytes = QByteArray::fromStdString(body.dump());
    } catch (const nlohmann::json::exception& error) {
        throw JsonError::unencodableRequest(QString::fromUtf8(error.what()));
    }
    auto [status, object] = co_await send(url, "POST", bytes, bearerToken, {}, cancel);
    co_return std::move(object);
}

QCoro::Task<qint64> KelvraApiClient::deleteResource(QUrl url, std::optional<QString> bearerToken, CancellationToken cancel)
{
    auto [status, object] = co_await send(url, "DELETE", std::nullopt, bearerToken, {}, cancel);
    co_return status;
}

nlohmann::json KelvraApiClient::answerObject(const QByteArray& data)
{
    if (data.isEmpty()) {
        return nlohmann::json::object();
    }
    nlohmann::json value;
    try {
        value = nlohmann::json::parse(data.begin(), data.end());
    } catch (const nlohmann::json::exception& error) {
        throw jsonError(error.what());
    }
    if (value.is_object()) {
        return value;
    }
    if (value.is_array()) {
        return nlohmann::json::object();
    }
    throw jsonError("the top level is neither an object nor an array");
}

std::optional<QString> KelvraApiClient::errorMessage(const QByteArray& body)
{
    nlohmann::json value;
    try {
        value = nlohmann::json::parse(body.begin(), body.end());
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    if (!value.is_object()) {
        return std::nullopt;
    }
    auto it = value.find("message");
    if (it == value.end()) {
        it = value.find("detail");
    }
    if (it == value.end() || !it->is_string()) {
        return std::nullopt;
    }
    const QString text = QString::fromStdString(it->get<std::string>());
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

bool KelvraApiClient::isTransientNetworkError(const std::exception& error)
{
    const auto* urlError = dynamic_cast<const KelvraUrlError*>(&error);
    return urlError && urlError->isTransient();
}

bool KelvraApiClient::isTransientNetworkError(std::exception_ptr error)
{
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return isTransientNetworkError(e);
    } catch (...) {
        return false;
    }
}

} // namespace kelvra
