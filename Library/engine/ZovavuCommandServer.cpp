#include "Library/engine/ZovavuCommandServer.h"

#include "Library/engine/ZovavuCheckConfig.h"
#include "Library/engine/ZovavuCommandError.h"
#include "Library/engine/ZovavuCommandServerCore.h"
#include "Library/engine/ZovavuSetup.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <mutex>
#include <optional>
#include <unistd.h>
#include <vector>

namespace kelvra {
namespace {

constexpr int kDefaultRetainedLogLines = 3000;

std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::weak_ptr<ZovavuCommandServer>& registry()
{
    static std::weak_ptr<ZovavuCommandServer> server;
    return server;
}

ZovavuCommandError notRunning()
{
    return ZovavuCommandError(ZovavuCommandError::notRunning, QStringLiteral("The engine service is not running."));
}

} // namespace

// ---- Core (engine thread) ----

ZovavuCommandServer::Core::Core(std::shared_ptr<ZovavuCommandServerHandler> handler, std::shared_ptr<ZovavuPlatformInterface> platform)
    : m_handler(handler ? std::move(handler) : std::make_shared<ZovavuCommandServerHandler>())
    , m_platform(platform ? std::move(platform) : std::make_shared<ZovavuPlatformInterface>())
{
}

ZovavuService& ZovavuCommandServer::Core::service() const
{
    if (!m_service) {
        throw notRunning();
    }
    return *m_service;
}

void ZovavuCommandServer::Core::startService(const QString& configuration)
{
    if (const auto error = ZovavuCheckConfig(configuration)) {
        throw *error;
    }
    ZovavuService::Hooks hooks;
    hooks.groupsChanged = [this] { publishGroups(); };
    hooks.log = [this](int level, const QString& message) { appendLog(level, message); };
    hooks.clashModeChanged = [this](const QString& mode) { publishClashMode(mode); };
    auto service = std::make_unique<ZovavuService>(configuration, hooks, m_platform.get());
    closeService();
    m_service = std::move(service);
    m_logLevel = m_service->logDisabled() ? -1 : m_service->configuredLogLevel();
    for (Subscriber& subscriber : m_subscribers) {
        sendInitial(subscriber);
    }
    m_service->start();
}

void ZovavuCommandServer::Core::closeService()
{
    if (!m_service) {
        return;
    }
    appendLog(ZovavuLogLevel::info, QStringLiteral("engine: stopped"));
    m_service.reset();
    for (Subscriber& subscriber : m_subscribers) {
        if (subscriber.wants(ZovavuCommand::groups)) {
            subscriber.handler->writeGroups({});
        }
        if (subscriber.wants(ZovavuCommand::outbounds)) {
            subscriber.handler->writeOutbounds({});
        }
    }
}

void ZovavuCommandServer::Core::closeAll()
{
    closeService();
    const auto subscribers = std::exchange(m_subscribers, {});
    for (const auto& [interval, clock] : std::exchange(m_statusClocks, {})) {
        delete clock;
    }
    for (const Subscriber& subscriber : subscribers) {
        subscriber.handler->disconnected(QStringLiteral("The command server closed."));
    }
}

std::chrono::milliseconds ZovavuCommandServer::Core::Subscriber::statusInterval() const
{
    return std::max<std::chrono::milliseconds>(options.statusInterval, std::chrono::milliseconds(100));
}

void ZovavuCommandServer::Core::startStatusClock(std::chrono::milliseconds interval)
{
    if (m_statusClocks.count(interval)) {
        return;
    }
    auto* clock = new QTimer(this);
    QObject::connect(clock, &QTimer::timeout, this, [this, interval] { sendStatus(interval); });
    clock->start(interval);
    m_statusClocks[interval] = clock;
}

void ZovavuCommandServer::Core::stopUnusedStatusClock(std::chrono::milliseconds interval)
{
    const bool used = std::any_of(m_subscribers.cbegin(), m_subscribers.cend(),
        [&](const Subscriber& subscriber) { return subscriber.wants(ZovavuCommand::status) && subscriber.statusInterval() == interval; });
    const auto clock = m_statusClocks.find(interval);
    if (!used && clock != m_statusClocks.end()) {
        delete clock->second;
        m_statusClocks.erase(clock);
    }
}

void ZovavuCommandServer::Core::sendStatus(std::chrono::milliseconds interval)
{
    // Gathered first: a client that goes while it is written to leaves the list.
    std::vector<std::shared_ptr<ZovavuCommandClientHandler>> clients;
    for (const Subscriber& subscriber : std::as_const(m_subscribers)) {
        if (subscriber.wants(ZovavuCommand::status) && subscriber.statusInterval() == interval) {
            clients.push_back(subscriber.handler);
        }
    }
    if (clients.empty()) {
        return;
    }
    const ZovavuStatusMessage status = measureStatus();
    for (const auto& client : clients) {
        client->writeStatus(status);
    }
}

quint64 ZovavuCommandServer::Core::subscribe(std::shared_ptr<ZovavuCommandClientHandler> handler, const ZovavuCommandClientOptions& options)
{
    const quint64 id = m_nextID++;
    Subscriber& subscriber = m_subscribers[id];
    subscriber.handler = std::move(handler);
    subscriber.options = options;
    subscriber.handler->connected();
    if (subscriber.wants(ZovavuCommand::status)) {
        startStatusClock(subscriber.statusInterval());
        subscriber.handler->writeStatus(measureStatus());
    }
    if (subscriber.wants(ZovavuCommand::log)) {
        subscriber.handler->clearLogs();
        subscriber.handler->setDefaultLogLevel(std::max(m_logLevel, 0));
        const qsizetype keep = std::min<qsizetype>(qsizetype(m_logs.size()), std::max(0, options.logMaxLines));
        subscriber.handler->writeLogs(QList<ZovavuLogEntry>(m_logs.end() - keep, m_logs.end()));
    }
    if (subscriber.wants(ZovavuCommand::connections)) {
        // This engine carries no traffic, so it never holds a connection to report.
        subscriber.handler->writeConnectionEvents({ true, {}, {} });
    }
    sendInitial(subscriber);
    return id;
}

void ZovavuCommandServer::Core::sendInitial(Subscriber& subscriber)
{
    if (subscriber.wants(ZovavuCommand::groups)) {
        subscriber.handler->writeGroups(m_service ? m_service->groups() : QList<ZovavuOutboundGroup>());
    }
    if (subscriber.wants(ZovavuCommand::outbounds)) {
        subscriber.handler->writeOutbounds(m_service ? m_service->outbounds() : QList<ZovavuOutboundGroupItem>());
    }
    if (subscriber.wants(ZovavuCommand::clashMode)) {
        subscriber.handler->initializeClashMode(m_service ? m_service->clashModes() : QStringList(),
            m_service ? m_service->currentClashMode() : QString());
    }
}

void ZovavuCommandServer::Core::unsubscribe(quint64 id)
{
    const auto it = m_subscribers.find(id);
    if (it != m_subscribers.end()) {
        const std::chrono::milliseconds interval = it->statusInterval();
        m_subscribers.erase(it);
        stopUnusedStatusClock(interval);
    }
}

void ZovavuCommandServer::Core::appendLog(int level, const QString& message)
{
    if (level > m_logLevel) {
        return;
    }
    const ZovavuLogEntry entry { level, QStringLiteral("%1 %2").arg(ZovavuLogLevel::name(level).toUpper(), message) };
    const int setupLimit = ZovavuCurrentSetup().logMaxLines;
    const size_t limit = size_t(setupLimit > 0 ? setupLimit : kDefaultRetainedLogLines);
    m_logs.push_back(entry);
    while (m_logs.size() > limit) {
        m_logs.pop_front();
    }
    for (const Subscriber& subscriber : m_subscribers) {
        if (subscriber.wants(ZovavuCommand::log)) {
            subscriber.handler->writeLogs({ entry });
        }
    }
}

void ZovavuCommandServer::Core::publishGroups()
{
    // Several results of one test round often land together; one report carries them all.
    if (m_groupsPending) {
        return;
    }
    m_groupsPending = true;
    QTimer::singleShot(0, this, [this] {
        m_groupsPending = false;
        if (!m_service) {
            return;
        }
        const auto groups = m_service->groups();
        const auto outbounds = m_service->outbounds();
        for (const Subscriber& subscriber : m_subscribers) {
            if (subscriber.wants(ZovavuCommand::groups)) {
                subscriber.handler->writeGroups(groups);
            }
            if (subscriber.wants(ZovavuCommand::outbounds)) {
                subscriber.handler->writeOutbounds(outbounds);
            }
        }
    });
}

void ZovavuCommandServer::Core::publishClashMode(const QString& mode)
{
    for (const Subscriber& subscriber : m_subscribers) {
        if (subscriber.wants(ZovavuCommand::clashMode)) {
            subscriber.handler->updateClashMode(mode);
        }
    }
}

void ZovavuCommandServer::Core::clearLogs()
{
    m_logs.clear();
    for (const Subscriber& subscriber : m_subscribers) {
        if (subscriber.wants(ZovavuCommand::log)) {
            subscriber.handler->clearLogs();
        }
    }
}

void ZovavuCommandServer::Core::setDefaultLogLevel(int level)
{
    if (level < ZovavuLogLevel::panic || level > ZovavuLogLevel::trace) {
        throw ZovavuCommandError(ZovavuCommandError::invalidArgument, QStringLiteral("Unknown log level: %1").arg(level));
    }
    m_logLevel = level;
    for (const Subscriber& subscriber : m_subscribers) {
        if (subscriber.wants(ZovavuCommand::log)) {
            subscriber.handler->setDefaultLogLevel(level);
        }
    }
}

ZovavuStatusMessage ZovavuCommandServer::Core::measureStatus()
{
    ZovavuStatusMessage message;
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (statm.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = statm.readAll().split(' ');
        if (fields.size() > 1) {
            message.memory = fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE);
        }
    }
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Threads:")) {
                message.goroutines = line.mid(8).trimmed().toInt();
            }
        }
    }
    return message;
}

// ---- Server (any thread) ----

template <typename F>
auto ZovavuCommandServer::onEngine(F work) const -> decltype(work())
{
    using Result = decltype(work());
    if (!m_core) {
        throw notRunning();
    }
    if (QThread::currentThread() == m_thread) {
        return work();
    }
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> value {};
    QMetaObject::invokeMethod(
        m_core,
        [&] {
            try {
                if constexpr (std::is_void_v<Result>) {
                    work();
                } else {
                    value = work();
                }
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error) {
        std::rethrow_exception(error);
    }
    if constexpr (!std::is_void_v<Result>) {
        return std::move(*value);
    }
}

ZovavuCommandServer::ZovavuCommandServer(std::shared_ptr<ZovavuCommandServerHandler> handler, std::shared_ptr<ZovavuPlatformInterface> platform)
    : m_thread(new QThread())
{
    m_thread->setObjectName(QStringLiteral("ZovavuEngine"));
    m_core = new Core(std::move(handler), std::move(platform));
    m_core->moveToThread(m_thread);
    m_thread->start();
}

ZovavuCommandServer::~ZovavuCommandServer() { close(); }

void ZovavuCommandServer::start()
{
    std::lock_guard lock(registryMutex());
    registry() = weak_from_this();
}

void ZovavuCommandServer::startOrReloadService(const QString& configuration, const ZovavuOverrideOptions&)
{
    onEngine([&] { m_core->startService(configuration); });
}

void ZovavuCommandServer::closeService()
{
    if (m_core) {
        onEngine([&] { m_core->closeService(); });
    }
}

void ZovavuCommandServer::close()
{
    {
        std::lock_guard lock(registryMutex());
        if (registry().lock().get() == this) {
            registry().reset();
        }
    }
    if (!m_core) {
        return;
    }
    Core* core = std::exchange(m_core, nullptr);
    QThread* thread = std::exchange(m_thread, nullptr);
    if (QThread::currentThread() == thread) {
        // Closed from a handler on the engine thread: finish there without waiting on it.
        core->closeAll();
        core->deleteLater();
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread->quit();
        return;
    }
    QMetaObject::invokeMethod(core, [core] { core->closeAll(); delete core; }, Qt::BlockingQueuedConnection);
    thread->quit();
    thread->wait();
    delete thread;
}

bool ZovavuCommandServer::isServiceRunning() const
{
    return m_core && onEngine([&] { return m_core->isServiceRunning(); });
}

std::shared_ptr<ZovavuCommandServer> ZovavuCommandServer::current()
{
    std::lock_guard lock(registryMutex());
    return registry().lock();
}

quint64 ZovavuCommandServer::subscribe(std::shared_ptr<ZovavuCommandClientHandler> handler, const ZovavuCommandClientOptions& options)
{
    return onEngine([&] { return m_core->subscribe(handler, options); });
}

void ZovavuCommandServer::unsubscribe(quint64 subscription)
{
    if (m_core) {
        onEngine([&] { m_core->unsubscribe(subscription); });
    }
}

void ZovavuCommandServer::selectOutbound(const QString& groupTag, const QString& outboundTag)
{
    onEngine([&] { m_core->service().selectOutbound(groupTag, outboundTag); });
}

void ZovavuCommandServer::setGroupExpand(const QString& groupTag, bool expand)
{
    onEngine([&] { m_core->service().setGroupExpand(groupTag, expand); });
}

void ZovavuCommandServer::urlTest(const QString& groupTag)
{
    onEngine([&] { m_core->service().urlTest(groupTag); });
}

void ZovavuCommandServer::setClashMode(const QString& mode)
{
    onEngine([&] { m_core->service().setClashMode(mode); });
}

void ZovavuCommandServer::closeConnections()
{
    // Nothing to close: this engine carries no connections.
    onEngine([&] { (void)m_core->service(); });
}

void ZovavuCommandServer::closeConnection(const QString& connectionID)
{
    onEngine([&] {
        (void)m_core->service();
        throw ZovavuCommandError(ZovavuCommandError::notFound, QStringLiteral("Connection not found: %1").arg(connectionID));
    });
}

ZovavuSystemProxyStatus ZovavuCommandServer::getSystemProxyStatus()
{
    return onEngine([&] { return m_core->handler().getSystemProxyStatus(); });
}

void ZovavuCommandServer::setSystemProxyEnabled(bool enabled)
{
    onEngine([&] { m_core->handler().setSystemProxyEnabled(enabled); });
}

void ZovavuCommandServer::clearLogs()
{
    onEngine([&] { m_core->clearLogs(); });
}

void ZovavuCommandServer::setDefaultLogLevel(int level)
{
    onEngine([&] { m_core->setDefaultLogLevel(level); });
}

QList<ZovavuDeprecatedNote> ZovavuCommandServer::getDeprecatedNotes()
{
    // This engine reads no deprecated options, so it has no notes to give.
    return onEngine([&] { (void)m_core->service(); return QList<ZovavuDeprecatedNote>(); });
}

QList<ZovavuOutboundGroupItem> ZovavuCommandServer::outbounds() const
{
    return onEngine([&] { return m_core->isServiceRunning() ? m_core->service().outbounds() : QList<ZovavuOutboundGroupItem>(); });
}

std::shared_ptr<ZovavuCommandServer> ZovavuNewCommandServer(
    std::shared_ptr<ZovavuCommandServerHandler> handler, std::shared_ptr<ZovavuPlatformInterface> platform)
{
    return std::make_shared<ZovavuCommandServer>(std::move(handler), std::move(platform));
}

} // namespace kelvra
