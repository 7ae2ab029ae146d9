#include "Library/storage/RemoteProfileDownload.h"

#include "Library/core/DomainError.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>

#include <memory>

namespace kelvra::RemoteProfileDownload {
namespace {

DomainError failure(const QString& description) { return DomainError(QStringLiteral("KelvraProfiles"), 20, description); }

QNetworkAccessManager& manager()
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    static auto* instance = new QNetworkAccessManager(QCoreApplication::instance());
    return *instance;
}

struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

} // namespace

bool isAllowed(const QUrl& address)
{
    if (!address.isValid() || address.host().isEmpty()) {
        return false;
    }
    if (address.scheme() == QLatin1String("https")) {
        return true;
    }
    // Plain HTTP would let anyone on the way rewrite the profile; only this computer may.
    const QHostAddress host(address.host());
    return address.scheme() == QLatin1String("http") && !host.isNull() && host.isLoopback();
}

QCoro::Task<QByteArray> fetch(QUrl address)
{
    if (!isAllowed(address)) {
        throw failure(QStringLiteral("The profile's address must be an https address."));
    }
    QNetworkRequest request(address);
    // A redirect must not lead from https to plain http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(manager().get(request));
    reply->setReadBufferSize(256 * 1024);
    auto body = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    auto timedOut = std::make_shared<bool>(false);
    QNetworkReply* raw = reply.get();
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, body, tooLarge] {
        if (*tooLarge) {
            return;
        }
        *body += raw->read(maximumSize + 1 - body->size());
        if (body->size() > maximumSize) {
            *tooLarge = true;
            body->clear();
            raw->abort();
        }
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, raw, [raw, timedOut] {
        *timedOut = true;
        raw->abort();
    });
    timer.start(std::chrono::duration_cast<std::chrono::milliseconds>(timeout));
    co_await qCoro(raw).waitForFinished();
    timer.stop();
    if (*tooLarge) {
        throw failure(QStringLiteral("The profile is larger than 8 MiB."));
    }
    if (*timedOut) {
        throw failure(QStringLiteral("The profile's server did not answer in time."));
    }
    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (raw->error() != QNetworkReply::NoError && (status < 200 || status > 299)) {
        if (status == 0) {
            throw failure(raw->errorString());
        }
    }
    if (status < 200 || status > 299) {
        throw failure(QStringLiteral("The profile's server answered %1.").arg(status));
    }
    if (raw->error() != QNetworkReply::NoError) {
        throw failure(raw->errorString());
    }
    *body += raw->read(maximumSize + 1 - body->size());
    if (body->size() > maximumSize) {
        throw failure(QStringLiteral("The profile is larger than 8 MiB."));
    }
    co_return std::move(*body);
}

} // namespace kelvra::RemoteProfileDownload
