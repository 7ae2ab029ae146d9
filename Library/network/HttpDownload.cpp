#include "Library/network/HttpDownload.h"

#include "Library/core/CancelledError.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>

#include <memory>
#include <mutex>

namespace kelvra::HttpDownload {
namespace {

// Qt's own buffer stays small; the body is collected (and measured) by us.
constexpr qint64 kReadBufferSize = 256 * 1024;

QNetworkAccessManager& manager()
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    static auto* instance = new QNetworkAccessManager(QCoreApplication::instance());
    return *instance;
}

struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

// What ended a download other than its own answer. Shared with a canceller that may run on
// any thread while, and only while, the reply is in flight.
struct DownloadState {
    std::mutex mutex;
    QNetworkReply* reply = nullptr;
    bool cancelled = false;
    bool timedOut = false;
    bool tooLarge = false;
    qint64 maximumSize = 0;
    QByteArray body;

    // Takes what has arrived; false once the body is past the limit.
    bool collect(QNetworkReply* from)
    {
        body += from->read(maximumSize + 1 - body.size());
        if (body.size() <= maximumSize) {
            return true;
        }
        tooLarge = true;
        body.clear();
        return false;
    }
};

// Collects the body on the main thread as it arrives; gives up once it is too large.
void watch(QNetworkReply* reply, const std::shared_ptr<DownloadState>& state)
{
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, state] {
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        if (declared.isValid() && declared.toLongLong() > state->maximumSize) {
            state->tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state] {
        if (!state->tooLarge && !state->collect(reply)) {
            reply->abort();
        }
    });
}

} // namespace

QCoro::Task<Answer> get(QUrl address, Limits limits, CancellationToken cancel)
{
    cancel.throwIfCancelled();
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(manager().get(request));
    reply->setReadBufferSize(kReadBufferSize);
    auto state = std::make_shared<DownloadState>();
    state->reply = reply.get();
    state->maximumSize = limits.maximumSize;
    watch(reply.get(), state);
    const quint64 registration = cancel.onCancel([state] {
        std::lock_guard lock(state->mutex);
        state->cancelled = true;
        if (QNetworkReply* inFlight = state->reply) {
            QMetaObject::invokeMethod(inFlight, [inFlight] { inFlight->abort(); }, Qt::QueuedConnection);
        }
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply.get(), [target = reply.get(), state] {
        state->timedOut = true;
        target->abort();
    });
    timer.start(limits.timeout);

    co_await qCoro(reply.get()).waitForFinished();
    timer.stop();
    cancel.remove(registration);
    {
        std::lock_guard lock(state->mutex);
        state->reply = nullptr;
    }
    if (state->cancelled || cancel.isCancelled()) {
        throw CancelledError();
    }
    Answer answer;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        answer.status = status.toInt();
    }
    answer.error = reply->error();
    answer.errorString = reply->errorString();
    if (state->tooLarge) {
        answer.ending = Ending::tooLarge;
    } else if (state->timedOut) {
        answer.ending = Ending::timedOut;
    } else if (answer.error == QNetworkReply::NoError) {
        // The rest that arrived with the end.
        if (state->collect(reply.get())) {
            answer.body = std::move(state->body);
        } else {
            answer.ending = Ending::tooLarge;
        }
    }
    co_return answer;
}

} // namespace kelvra::HttpDownload
