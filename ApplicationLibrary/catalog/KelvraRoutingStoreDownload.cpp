// The rule-set download of KelvraRoutingStore: one GET through Qt's network access, read as
// it arrives so that an answer larger than any acceptable rule set is given up at once.

#include "ApplicationLibrary/account/KelvraUrlError.h"
#include "ApplicationLibrary/catalog/KelvraRoutingError.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/catalog/KelvraRuleSetFileCheck.h"
#include "Library/core/CancelledError.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>

#include <memory>
#include <mutex>

namespace kelvra {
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
    QByteArray body;
};

void abortLater(QNetworkReply* reply)
{
    QMetaObject::invokeMethod(reply, [reply] { reply->abort(); }, Qt::QueuedConnection);
}

// Collects the body on the main thread as it arrives; gives up once it is too large.
void watch(QNetworkReply* reply, const std::shared_ptr<DownloadState>& state)
{
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, state] {
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        if (declared.isValid() && declared.toLongLong() > kRuleSetFileMaximumSize) {
            state->tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state] {
        if (state->tooLarge) {
            return;
        }
        state->body += reply->read(kRuleSetFileMaximumSize + 1 - state->body.size());
        if (state->body.size() > kRuleSetFileMaximumSize) {
            state->tooLarge = true;
            state->body.clear();
            reply->abort();
        }
    });
}

} // namespace

QCoro::Task<QByteArray> KelvraRoutingStore::downloadRuleSet(QString address, CancellationToken cancel)
{
    cancel.throwIfCancelled();
    QNetworkRequest request { QUrl(address) };
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(manager().get(request));
    reply->setReadBufferSize(kReadBufferSize);
    auto state = std::make_shared<DownloadState>();
    state->reply = reply.get();
    watch(reply.get(), state);
    const quint64 registration = cancel.onCancel([state] {
        std::lock_guard lock(state->mutex);
        state->cancelled = true;
        if (state->reply) {
            abortLater(state->reply);
        }
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply.get(), [target = reply.get(), state] {
        state->timedOut = true;
        target->abort();
    });
    timer.start(int(kDownloadTimeoutMs));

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
    if (state->tooLarge) {
        throw KelvraRoutingError(KelvraRoutingError::Case::invalidRuleSet);
    }
    if (state->timedOut) {
        throw KelvraUrlError::timedOutError();
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        throw KelvraUrlError::fromReplyError(reply->error(), reply->errorString());
    }
    if (status.toInt() != 200) {
        throw KelvraRoutingError(KelvraRoutingError::Case::invalidRuleSet);
    }
    // A 200 answer whose body broke off is a transport failure, not a bad rule set.
    if (reply->error() != QNetworkReply::NoError) {
        throw KelvraUrlError::fromReplyError(reply->error(), reply->errorString());
    }
    state->body += reply->read(kRuleSetFileMaximumSize + 1 - state->body.size());
    if (state->body.size() > kRuleSetFileMaximumSize) {
        throw KelvraRoutingError(KelvraRoutingError::Case::invalidRuleSet);
    }
    co_return std::move(state->body);
}

} // namespace kelvra
