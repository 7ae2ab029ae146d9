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
#include <array>
#include <atomic>
#include <cstring>

namespace kelvra {

namespace {

constexpr int transfersPerDirection = 4;
// Large enough that starting the next upload costs little even at gigabits per second; an
// upload still going when its window ends is stopped and counted as far as it got.
constexpr qint64 uploadBytesPerTransfer = 8LL * 1024 * 1024;
// What a download may hold unread: enough that its manager's thread seldom waits for this one
// to take the data at gigabits per second, and a bound on what a run keeps in memory.
constexpr qint64 downloadReadBuffer = 4LL * 1024 * 1024;
constexpr int idleProbes = 8;
constexpr int sampleIntervalMs = 250;
// The shortest time the uploads load the link, however soon the downloads end: the eight
// samples a figure of high accuracy needs, and time enough that the uploads' start weighs
// little (in half a second a fast link showed half its rate).
constexpr qint64 minimumLoadMs = 8 * sampleIntervalMs;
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

        // Idle latency, before any load: each request ends the wait the moment it is answered.
        QList<qint64> idle;
        for (int i = 0; i < idleProbes && !cancelled() && m_clock.elapsed() < m_deadlineMs; ++i) {
            QElapsedTimer t;
            t.start();
            fetchWhole(m_small);
            idle.append(roundTripMicroseconds(t));
        }
        stopIfCancelled();
        m_result.idleLatencyMs = qint32(std::max<qint64>(1, (ZovavuNetworkQualityMedian(idle) + 500) / 1000));
        report(ZovavuNetworkQualityPhaseIdle);

        if (serial) {
            const qint64 half = m_clock.elapsed() + (m_deadlineMs - m_clock.elapsed()) / 2;
            const qint64 downloadMs = load(true, false, half);
            // The upload loads the link as long as the download did, so both are measured alike.
            load(false, true, std::min(m_deadlineMs, m_clock.elapsed() + std::max(downloadMs, minimumLoadMs)));
        } else {
            load(true, true, m_deadlineMs);
        }
        stopIfCancelled();
        m_handler->onResult(m_result);
    }

    static qint64 roundTripMicroseconds(const QElapsedTimer& clock) { return std::max<qint64>(1, clock.nsecsElapsed() / 1000); }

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

    // Runs the event loop until `done` holds, the deadline passes or the run is cancelled.
    // `done` is looked at again whenever something that may change it happens (wake()): a
    // wait never outlasts its event by a timer's tick.
    void waitUntil(const std::function<bool()>& done, std::optional<qint64> deadlineMs = std::nullopt)
    {
        QEventLoop loop;
        QTimer deadline;
        bool expired = false;
        deadline.setSingleShot(true);
        deadline.setTimerType(Qt::PreciseTimer);
        QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
            expired = true;
            loop.quit();
        });
        if (deadlineMs) {
            deadline.start(int(std::clamp<qint64>(*deadlineMs - m_clock.elapsed(), 0, std::numeric_limits<int>::max())));
        }
        m_loop = &loop;
        while (!done() && !cancelled() && !expired) {
            loop.exec();
        }
        m_loop = nullptr;
    }

    void wake()
    {
        if (m_loop) {
            m_loop->quit();
        }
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
        QObject::connect(reply.get(), &QNetworkReply::finished, this, [this] { wake(); });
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
        waitUntil([&] { return reply->isFinished(); });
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

    // One transfer window, until `endMs` at the latest: four downloads of the large file, each
    // once, and/or four uploads that start again whenever one ends, so the uploads load the
    // link for the whole window. A window with downloads ends once they have, and with uploads
    // beside them no sooner than minimumLoadMs; a window of uploads alone at `endMs`. Capacity
    // and round trips are sampled meanwhile. Returns the window's length in milliseconds.
    qint64 load(bool download, bool upload, qint64 endMs)
    {
        qint64 downBytes = 0, upBytes = 0;
        // The transfer going in each slot; a finished one is deleted once its signal has returned.
        std::vector<QPointer<QNetworkReply>> downs(download ? transfersPerDirection : 0);
        std::vector<QPointer<QNetworkReply>> ups(upload ? transfersPerDirection : 0);
        std::unique_ptr<QNetworkReply> probe;
        QElapsedTimer probeClock;
        QList<qint64> rtts, downRates, upRates;
        std::optional<Failure> failure;
        bool loading = true;

        const auto failWith = [&](QNetworkReply* reply, const char* what) {
            try {
                checkFinished(reply, what);
            } catch (const Failure& f) {
                if (!failure) {
                    failure = f;
                }
            }
        };
        const auto downloadsDone = [&] {
            return std::all_of(downs.begin(), downs.end(), [](const QPointer<QNetworkReply>& r) { return !r || r->isFinished(); });
        };
        const auto goOn = [&] { return loading && !failure && !cancelled(); };
        QElapsedTimer window;
        window.start();
        // A direction's rate is over the time its transfers ran, not the whole window.
        std::optional<qint64> downEndMs;
        const auto startDownload = [&](size_t slot) {
            QNetworkReply* reply = m_downloads[slot].get(request(m_large));
            reply->setReadBufferSize(downloadReadBuffer);
            track(reply);
            QObject::connect(reply, &QNetworkReply::readyRead, this, [&downBytes, reply] {
                // Counted and dropped as it streams.
                downBytes += reply->skip(reply->bytesAvailable());
            });
            QObject::connect(reply, &QNetworkReply::finished, this, [&, reply, slot] {
                failWith(reply, "Download");
                reply->deleteLater();
                if (!downEndMs && downloadsDone()) {
                    downEndMs = window.elapsed();
                }
                wake();
            });
            downs[slot] = reply;
        };
        std::function<void(size_t)> startUpload = [&](size_t slot) {
            QNetworkRequest req = request(m_upload);
            req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
            auto* body = new ZeroSource(uploadBytesPerTransfer, nullptr);
            QNetworkReply* reply = m_uploads[slot].post(req, body);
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
            QObject::connect(reply, &QNetworkReply::finished, this, [&, reply, slot] {
                failWith(reply, "Upload");
                reply->deleteLater();
                if (goOn()) {
                    startUpload(slot);
                }
                wake();
            });
            ups[slot] = reply;
        };
        for (size_t slot = 0; slot < downs.size(); ++slot) {
            startDownload(slot);
        }
        for (size_t slot = 0; slot < ups.size(); ++slot) {
            startUpload(slot);
        }

        qint64 lastDown = 0, lastUp = 0, lastSampleMs = 0;
        const auto phaseNow = [&] {
            return download && !downloadsDone() ? ZovavuNetworkQualityPhaseDownload : (upload ? ZovavuNetworkQualityPhaseUpload : ZovavuNetworkQualityPhaseDownload);
        };
        // The figures as of `now`, the window's time so far.
        const auto update = [&](qint64 now, bool final) {
            if (download) {
                m_result.downloadCapacity = downBytes * 8 * 1000 / std::max<qint64>(1, downEndMs.value_or(now));
                m_result.downloadCapacityAccuracy = ZovavuNetworkQualityAccuracy(downRates);
            }
            if (upload) {
                m_result.uploadCapacity = upBytes * 8 * 1000 / std::max<qint64>(1, now);
                m_result.uploadCapacityAccuracy = ZovavuNetworkQualityAccuracy(upRates);
            }
            const qint64 rtt = ZovavuNetworkQualityMedian(rtts);
            const qint32 rpm = rtt > 0 ? qint32(std::min<qint64>(60'000'000 / rtt, std::numeric_limits<qint32>::max())) : 0;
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

        // One round-trip probe at a time, on connections of its own: one as the window opens, so
        // a short window has its round trip too, then one at each sample.
        const auto startProbe = [&] {
            if (probe) {
                return;
            }
            probe.reset(m_probes.get(request(m_small)));
            track(probe.get());
            probeClock.start();
            QObject::connect(probe.get(), &QNetworkReply::finished, this, [&] {
                if (probe->error() == QNetworkReply::NoError) {
                    rtts.append(roundTripMicroseconds(probeClock));
                }
                probe.release()->deleteLater();
            });
        };
        startProbe();
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, this, [&] {
            const qint64 now = window.elapsed();
            const qint64 span = std::max<qint64>(1, now - lastSampleMs);
            if (download && !downloadsDone()) {
                downRates.append((downBytes - lastDown) * 8 * 1000 / span);
            }
            if (upload) {
                upRates.append((upBytes - lastUp) * 8 * 1000 / span);
            }
            lastDown = downBytes;
            lastUp = upBytes;
            lastSampleMs = now;
            startProbe();
            update(now, false);
        });
        sampler.start(sampleIntervalMs);
        // The phase begins now, however soon fast transfers end it.
        report(phaseNow());

        // A window of uploads alone lasts until its end.
        const auto windowDone = [&] {
            return failure.has_value() || (download && downloadsDone() && (!upload || window.elapsed() >= minimumLoadMs));
        };
        // With uploads beside the downloads, the window may be waiting only for its shortest
        // length to pass.
        QTimer shortest;
        if (download && upload) {
            shortest.setSingleShot(true);
            shortest.setTimerType(Qt::PreciseTimer);
            QObject::connect(&shortest, &QTimer::timeout, this, [this] { wake(); });
            shortest.start(int(minimumLoadMs));
        }
        waitUntil(windowDone, endMs);
        loading = false;
        const qint64 length = window.elapsed();
        sampler.stop();
        for (const auto* slots : { &downs, &ups }) {
            for (const QPointer<QNetworkReply>& reply : *slots) {
                if (reply && !reply->isFinished()) {
                    // Counted as far as it got; stopped without starting another.
                    reply->disconnect(this);
                    reply->abort();
                    reply->deleteLater();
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
        update(length, true);
        report(upload ? ZovavuNetworkQualityPhaseUpload : ZovavuNetworkQualityPhaseDownload);
        return length;
    }

    std::shared_ptr<ZovavuToolTest::State> m_state;
    std::shared_ptr<ZovavuNetworkQualityTestHandler> m_handler;
    // Before the managers: the replies they still hold leave this list as they go with them.
    std::vector<QNetworkReply*> m_replies;
    // A manager of its own for each transfer and one for the probes. A manager keeps at most six
    // HTTP/1.1 connections per host, so transfers and probes sharing one would queue behind each
    // other instead of loading the link together; and each manager works its connections on a
    // thread of its own, so no transfer waits for another's turn there.
    std::array<QNetworkAccessManager, transfersPerDirection> m_downloads;
    std::array<QNetworkAccessManager, transfersPerDirection> m_uploads;
    QNetworkAccessManager m_probes;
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
