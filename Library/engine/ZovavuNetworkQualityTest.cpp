#include "Library/engine/ZovavuNetworkQualityTest.h"

#include "Library/engine/ZovavuNetworkQualityConfiguration.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace kelvra {

namespace {

constexpr int transfersPerDirection = 4;
constexpr qint64 uploadBytesPerTransfer = 4LL * 1024 * 1024;
constexpr int idleProbes = 8;
constexpr int sampleIntervalMs = 250;
constexpr int requestTimeoutMs = 10000;

// An upload body of zeros that is never held in memory.
class ZeroSource : public QIODevice {
public:
    ZeroSource(qint64 size, QObject* parent) : QIODevice(parent), m_size(size) { open(QIODevice::ReadOnly); }
    qint64 size() const override { return m_size; }
    bool isSequential() const override { return false; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = std::min(maxSize, m_size - pos());
        if (n <= 0) {
            return n == 0 ? 0 : -1;
        }
        std::memset(data, 0, size_t(n));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 m_size;
};

struct Failure {
    QString message;
};

} // namespace

qint64 ZovavuNetworkQualityMedian(QList<qint64> samples)
{
    if (samples.isEmpty()) {
        return 0;
    }
    std::sort(samples.begin(), samples.end());
    const qsizetype mid = samples.size() / 2;
    return samples.size() % 2 ? samples[mid] : (samples[mid - 1] + samples[mid]) / 2;
}

qint32 ZovavuNetworkQualityAccuracy(const QList<qint64>& samples)
{
    if (samples.size() < 4) {
        return ZovavuNetworkQualityAccuracyLow;
    }
    QList<qint64> sorted = samples;
    std::sort(sorted.begin(), sorted.end());
    const qint64 median = ZovavuNetworkQualityMedian(sorted);
    if (median <= 0) {
        return ZovavuNetworkQualityAccuracyLow;
    }
    const qint64 q1 = sorted[sorted.size() / 4];
    const qint64 q3 = sorted[(sorted.size() * 3) / 4];
    const double spread = double(q3 - q1) / double(median);
    if (sorted.size() >= 8 && spread <= 0.25) {
        return ZovavuNetworkQualityAccuracyHigh;
    }
    return spread <= 0.6 ? ZovavuNetworkQualityAccuracyMedium : ZovavuNetworkQualityAccuracyLow;
}

QString ZovavuNetworkQualityDefaultConfigURL() { return qEnvironmentVariable("KELVRA_NQ_CONFIG_URL").trimmed(); }

namespace {

// Everything of one run, on the test's thread.
class Runner : public ZovavuToolTestRunner {
public:
    Runner(std::shared_ptr<ZovavuToolTest::State> state, std::shared_ptr<ZovavuNetworkQualityTestHandler> handler)
        : m_state(std::move(state))
        , m_handler(std::move(handler))
    {
    }

    void run(const QString& configURL, bool serial, qint32 maxRuntimeSeconds, bool http3)
    {
        m_clock.start();
        m_deadlineMs = qint64(std::max(maxRuntimeSeconds, 1)) * 1000;
        if (http3) {
            qInfo("network quality: HTTP/3 is not available in this build; the test runs over HTTP/2 or HTTP/1.1");
        }
        try {
            measure(configURL, serial);
        } catch (const Failure& failure) {
            if (!cancelled()) {
                m_handler->onError(failure.message);
            }
        }
    }

    // Stops every transfer at once.
    void abortAll() override
    {
        // Aborting ends a reply's slots, which may drop it from the list: walk a copy.
        std::vector<QPointer<QNetworkReply>> replies(m_replies.begin(), m_replies.end());
        for (const QPointer<QNetworkReply>& reply : replies) {
            if (reply) {
                reply->abort();
            }
        }
        if (m_loop) {
            m_loop->quit();
        }
    }

private:
    bool cancelled() const { return m_state->cancelled.load(); }

    void measure(const QString& configText, bool serial)
    {
        const QUrl configURL(configText.trimmed());
        if (configText.trimmed().isEmpty()) {
            throw Failure { QStringLiteral("No configuration URL is set.") };
        }
        if (!ZovavuNetworkQualityConfiguration::allowedURL(configURL)) {
            throw Failure { QStringLiteral("The configuration URL must use HTTPS: %1").arg(configText) };
        }
        const auto parsed = ZovavuNetworkQualityConfiguration::parse(configURL,
            fetchWhole(configURL, ZovavuNetworkQualityConfiguration::kMaxDocumentBytes));
        if (const QString* problem = std::get_if<QString>(&parsed)) {
            throw Failure { *problem };
        }
        const auto& configuration = std::get<ZovavuNetworkQualityConfiguration>(parsed);
        m_small = configuration.smallDownload;
        m_large = configuration.largeDownload;
        m_upload = configuration.upload;

        // Idle latency, before any load.
        QList<qint64> idle;
        for (int i = 0; i < idleProbes && !cancelled() && m_clock.elapsed() < m_deadlineMs; ++i) {
            QElapsedTimer t;
            t.start();
            fetchWhole(m_small);
            idle.append(std::max<qint64>(1, t.elapsed()));
        }
        stopIfCancelled();
        m_result.idleLatencyMs = qint32(ZovavuNetworkQualityMedian(idle));
        report(ZovavuNetworkQualityPhaseIdle);

        if (serial) {
            const qint64 half = m_clock.elapsed() + (m_deadlineMs - m_clock.elapsed()) / 2;
            load(true, false, half);
            load(false, true, m_deadlineMs);
        } else {
            load(true, true, m_deadlineMs);
        }
        stopIfCancelled();
        m_handler->onResult(m_result);
    }

    void stopIfCancelled()
    {
        if (cancelled()) {
            throw Failure {};
        }
    }

    void report(qint32 phase)
    {
        if (cancelled()) {
            return;
        }
        ZovavuNetworkQualityProgress progress;
        static_cast<ZovavuNetworkQualityResult&>(progress) = m_result;
        progress.phase = phase;
        m_handler->onProgress(progress);
    }

    QNetworkRequest request(const QUrl& url) const
    {
        QNetworkRequest request(url);
        request.setTransferTimeout(requestTimeoutMs);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        return request;
    }

    void track(QNetworkReply* reply)
    {
        m_replies.push_back(reply);
        QObject::connect(reply, &QObject::destroyed, this, [this, reply] { std::erase(m_replies, reply); });
    }

    // Runs the event loop until `done`, the deadline or a cancel.
    void waitUntil(const std::function<bool()>& done, qint64 deadlineMs)
    {
        QEventLoop loop;
        m_loop = &loop;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            if (done() || cancelled() || m_clock.elapsed() >= deadlineMs) {
                loop.quit();
            }
        });
        tick.start(20);
        if (!done() && !cancelled()) {
            loop.exec();
        }
        m_loop = nullptr;
    }

    static void checkFinished(QNetworkReply* reply, const char* what)
    {
        if (reply->error() == QNetworkReply::OperationCanceledError) {
            return;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status >= 400) {
            throw Failure { QStringLiteral("%1 failed: %2").arg(QLatin1String(what), reply->errorString()) };
        }
    }

    // The whole body of `url`; with a `limit`, a body past it fails the test as soon as it
    // passes the limit instead of being held in memory.
    QByteArray fetchWhole(const QUrl& url, std::optional<qint64> limit = std::nullopt)
    {
        std::unique_ptr<QNetworkReply> reply(m_probes.get(request(url)));
        track(reply.get());
        bool tooLarge = false;
        if (limit) {
            QNetworkReply* watched = reply.get();
            QObject::connect(watched, &QNetworkReply::downloadProgress, watched, [watched, limit, &tooLarge](qint64 received) {
                if (received > *limit && !tooLarge) {
                    tooLarge = true;
                    watched->abort();
                }
            });
        }
        waitUntil([&] { return reply->isFinished(); }, std::numeric_limits<qint64>::max());
        stopIfCancelled();
        if (tooLarge) {
            throw Failure { QStringLiteral("%1 sent more than %2 bytes.").arg(url.toDisplayString()).arg(*limit) };
        }
        if (!reply->isFinished()) {
            reply->abort();
        }
        checkFinished(reply.get(), "Request");
        return reply->readAll();
    }

    // One transfer window: up to four downloads and/or four uploads, each running once, until
    // all have ended or the deadline passes; capacity and round trips sampled meanwhile.
    void load(bool download, bool upload, qint64 deadlineMs)
    {
        qint64 downBytes = 0, upBytes = 0;
        std::vector<std::unique_ptr<QNetworkReply>> downs, ups;
        std::unique_ptr<QNetworkReply> probe;
        QElapsedTimer probeClock;
        QList<qint64> rtts, downRates, upRates;
        std::optional<Failure> failure;

        const auto failWith = [&](QNetworkReply* reply, const char* what) {
            try {
                checkFinished(reply, what);
            } catch (const Failure& f) {
                if (!failure) {
                    failure = f;
                }
            }
        };
        const auto allDone = [](const std::vector<std::unique_ptr<QNetworkReply>>& replies) {
            return std::all_of(replies.begin(), replies.end(), [](const auto& r) { return r->isFinished(); });
        };
        QElapsedTimer window;
        window.start();
        // A direction's rate is over the time its transfers ran, not the whole window.
        std::optional<qint64> downEndMs, upEndMs;
        const auto markEnd = [&](const std::vector<std::unique_ptr<QNetworkReply>>& replies, std::optional<qint64>& end) {
            if (!end && allDone(replies)) {
                end = window.elapsed();
            }
        };
        if (download) {
            downs.reserve(transfersPerDirection);
            for (int i = 0; i < transfersPerDirection; ++i) {
                QNetworkReply* reply = m_load.get(request(m_large));
                reply->setReadBufferSize(256 * 1024);
                track(reply);
                QObject::connect(reply, &QNetworkReply::readyRead, this, [&downBytes, reply] {
                    // Counted and dropped as it streams.
                    downBytes += reply->skip(reply->bytesAvailable());
                });
                downs.emplace_back(reply);
                QObject::connect(reply, &QNetworkReply::finished, this, [&, reply] {
                    failWith(reply, "Download");
                    markEnd(downs, downEndMs);
                });
            }
        }
        if (upload) {
            ups.reserve(transfersPerDirection);
            for (int i = 0; i < transfersPerDirection; ++i) {
                QNetworkRequest req = request(m_upload);
                req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
                auto* body = new ZeroSource(uploadBytesPerTransfer, nullptr);
                QNetworkReply* reply = m_load.post(req, body);
                body->setParent(reply);
                track(reply);
                auto sent = std::make_shared<qint64>(0);
                QObject::connect(reply, &QNetworkReply::uploadProgress, this, [&upBytes, sent](qint64 bytes, qint64) {
                    // Qt reports (0, 0) once the body has gone; only growth counts.
                    if (bytes > *sent) {
                        upBytes += bytes - *sent;
                        *sent = bytes;
                    }
                });
                QObject::connect(reply, &QNetworkReply::readyRead, this, [reply] { reply->skip(reply->bytesAvailable()); });
                ups.emplace_back(reply);
                QObject::connect(reply, &QNetworkReply::finished, this, [&, reply] {
                    failWith(reply, "Upload");
                    markEnd(ups, upEndMs);
                });
            }
        }

        qint64 lastDown = 0, lastUp = 0, lastSampleMs = 0;
        const auto phaseNow = [&] {
            return download && !allDone(downs) ? ZovavuNetworkQualityPhaseDownload : (upload ? ZovavuNetworkQualityPhaseUpload : ZovavuNetworkQualityPhaseDownload);
        };
        const auto update = [&](bool final) {
            const qint64 now = window.elapsed();
            if (download) {
                m_result.downloadCapacity = downBytes * 8 * 1000 / std::max<qint64>(1, downEndMs.value_or(now));
                m_result.downloadCapacityAccuracy = ZovavuNetworkQualityAccuracy(downRates);
            }
            if (upload) {
                m_result.uploadCapacity = upBytes * 8 * 1000 / std::max<qint64>(1, upEndMs.value_or(now));
                m_result.uploadCapacityAccuracy = ZovavuNetworkQualityAccuracy(upRates);
            }
            const qint64 rtt = ZovavuNetworkQualityMedian(rtts);
            const qint32 rpm = rtt > 0 ? qint32(60000 / rtt) : 0;
            const qint32 rpmAccuracy = ZovavuNetworkQualityAccuracy(rtts);
            if (download) {
                m_result.downloadRPM = rpm;
                m_result.downloadRPMAccuracy = rpmAccuracy;
            }
            if (upload) {
                m_result.uploadRPM = rpm;
                m_result.uploadRPMAccuracy = rpmAccuracy;
            }
            if (!final) {
                report(phaseNow());
            }
        };

        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, this, [&] {
            const qint64 now = window.elapsed();
            const qint64 span = std::max<qint64>(1, now - lastSampleMs);
            if (download && !allDone(downs)) {
                downRates.append((downBytes - lastDown) * 8 * 1000 / span);
            }
            if (upload && !allDone(ups)) {
                upRates.append((upBytes - lastUp) * 8 * 1000 / span);
            }
            lastDown = downBytes;
            lastUp = upBytes;
            lastSampleMs = now;
            // One round-trip probe at a time, on connections of its own.
            if (!probe) {
                probe.reset(m_probes.get(request(m_small)));
                track(probe.get());
                probeClock.start();
                QObject::connect(probe.get(), &QNetworkReply::finished, this, [&] {
                    if (probe->error() == QNetworkReply::NoError) {
                        rtts.append(std::max<qint64>(1, probeClock.elapsed()));
                    }
                    probe.release()->deleteLater();
                });
            }
            update(false);
        });
        sampler.start(sampleIntervalMs);
        // The phase begins now, however soon fast transfers end it.
        report(phaseNow());

        waitUntil([&] { return failure.has_value() || (allDone(downs) && allDone(ups)); }, deadlineMs);
        sampler.stop();
        for (auto* list : { &downs, &ups }) {
            for (auto& reply : *list) {
                if (!reply->isFinished()) {
                    reply->abort();
                }
            }
        }
        if (probe) {
            probe->disconnect(this);
            probe->abort();
        }
        stopIfCancelled();
        if (failure) {
            throw *failure;
        }
        update(true);
        report(upload ? ZovavuNetworkQualityPhaseUpload : ZovavuNetworkQualityPhaseDownload);
    }

    std::shared_ptr<ZovavuToolTest::State> m_state;
    std::shared_ptr<ZovavuNetworkQualityTestHandler> m_handler;
    QNetworkAccessManager m_load;
    QNetworkAccessManager m_probes;
    std::vector<QNetworkReply*> m_replies;
    QEventLoop* m_loop = nullptr;
    QElapsedTimer m_clock;
    qint64 m_deadlineMs = 0;
    QUrl m_small, m_large, m_upload;
    ZovavuNetworkQualityResult m_result;
};

} // namespace

void ZovavuNetworkQualityTest::start(const QString& configURL, bool serial, qint32 maxRuntimeSeconds, bool http3,
                                     std::shared_ptr<ZovavuNetworkQualityTestHandler> handler)
{
    begin(QStringLiteral("network quality"), handler, [handler, configURL, serial, maxRuntimeSeconds, http3](std::shared_ptr<State> state) {
        Runner runner(state, handler);
        {
            QMutexLocker lock(&state->mutex);
            if (state->cancelled) {
                return;
            }
            state->runner = &runner;
        }
        runner.run(configURL, serial, maxRuntimeSeconds, http3);
        QMutexLocker lock(&state->mutex);
        state->runner = nullptr;
    });
}

std::shared_ptr<ZovavuNetworkQualityTest> ZovavuNewNetworkQualityTest() { return std::make_shared<ZovavuNetworkQualityTest>(); }

} // namespace kelvra
