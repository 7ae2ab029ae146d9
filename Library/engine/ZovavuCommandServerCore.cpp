/*
 * Holds the running service, the subscribers, the retained log lines and the status timers, and
 * keeps them on the engine's thread, so it takes no locks. A started service reports through hooks
 * to the publish and log methods here, which pass the news to subscribers that asked for that
 * stream. A new subscriber gets the present state first and changes afterwards; starting or
 * closing a service sends fresh or empty state to those already there. Status is measured from the
 * process on timers, with or without a service.
 */
#include "Library/engine/ZovavuCommandServerCore.h"

#include "Library/engine/ZovavuCheckConfig.h"
#include "Library/engine/ZovavuCommandError.h"
#include "Library/engine/ZovavuSetup.h"

#include <QFile>

#include <algorithm>
#include <unistd.h>
#include <vector>

namespace kelvra {
namespace {

constexpr int kDefaultRetainedLogLines = 3000;

} // namespace

ZovavuCommandServerCore::ZovavuCommandServerCore(std::shared_ptr<ZovavuCommandServerHandler> handler, std::shared_ptr<ZovavuPlatformInterface> platform)
    : m_handler(handler ? std::move(handler) : std::make_shared<ZovavuCommandServerHandler>())
    , m_platform(platform ? std::move(platform) : std::make_shared<ZovavuPlatformInterface>())
{
}

ZovavuService& ZovavuCommandServerCore::service() const
{
    if (!m_service) {
        throw ZovavuCommandError::serviceNotRunning();
    }
    return *m_service;
}

void ZovavuCommandServerCore::startService(const QString& configuration)
{
    // The check and the construction of the new service both come before closeService(), so a
    // failure in either leaves the old service running.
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
    // Set before start(), so what the service logs from there on is filtered by its own level.
    // With -1, appendLog drops every level from 0 up.
    m_logLevel = m_service->logDisabled() ? -1 : m_service->configuredLogLevel();
    for (Subscriber& subscriber : m_subscribers) {
        sendInitial(subscriber);
    }
    // Started last, so subscribers hold the new service's initial state before any change that
    // starting brings.
    m_service->start();
}

void ZovavuCommandServerCore::closeService()
{
    if (!m_service) {
        return;
    }
    // Logged before the level or the service changes, so the old service's level decides whether
    // this line is kept.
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

void ZovavuCommandServerCore::closeAll()
{
    closeService();
    // The list is emptied before the handlers are told, so one that unsubscribes in reply finds no
    // entry and does not disturb the loop below.
    const auto subscribers = std::exchange(m_subscribers, {});
    for (const auto& [interval, clock] : std::exchange(m_statusClocks, {})) {
        delete clock;
    }
    for (const Subscriber& subscriber : subscribers) {
        subscriber.handler->disconnected(QStringLiteral("The command server closed."));
    }
}

std::chrono::milliseconds ZovavuCommandServerCore::Subscriber::statusInterval() const
{
    // At least 100 ms, so a tiny or zero interval cannot flood the engine's thread: 20 becomes
    // 100, 1000 stays 1000.
    return std::max<std::chrono::milliseconds>(options.statusInterval, std::chrono::milliseconds(100));
}

void ZovavuCommandServerCore::startStatusClock(std::chrono::milliseconds interval)
{
    // Subscribers with the same interval share a timer: two at 1000 ms and one at 250 ms need two
    // timers.
    if (m_statusClocks.count(interval)) {
        return;
    }
    auto* clock = new QTimer(this);
    QObject::connect(clock, &QTimer::timeout, this, [this, interval] { sendStatus(interval); });
    clock->start(interval);
    m_statusClocks[interval] = clock;
}

void ZovavuCommandServerCore::stopUnusedStatusClock(std::chrono::milliseconds interval)
{
    // The leaving subscriber must already be erased, or it would count as a user of its own timer.
    const bool used = std::any_of(m_subscribers.cbegin(), m_subscribers.cend(),
        [&](const Subscriber& subscriber) { return subscriber.wants(ZovavuCommand::status) && subscriber.statusInterval() == interval; });
    const auto clock = m_statusClocks.find(interval);
    if (!used && clock != m_statusClocks.end()) {
        delete clock->second;
        m_statusClocks.erase(clock);
    }
}

void ZovavuCommandServerCore::sendStatus(std::chrono::milliseconds interval)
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
    // Measured once per tick, so the clients of one interval get the same figures.
    const ZovavuStatusMessage status = measureStatus();
    for (const auto& client : clients) {
        client->writeStatus(status);
    }
}

quint64 ZovavuCommandServerCore::subscribe(std::shared_ptr<ZovavuCommandClientHandler> handler, const ZovavuCommandClientOptions& options)
{
    // Numbers are not handed out again, so a late unsubscribe cannot hit another client.
    const quint64 id = m_nextID++;
    Subscriber& subscriber = m_subscribers[id];
    subscriber.handler = std::move(handler);
    subscriber.options = options;
    subscriber.handler->connected();
    if (subscriber.wants(ZovavuCommand::status)) {
        startStatusClock(subscriber.statusInterval());
        // Sent at once, so the client need not wait a whole interval for its first figures.
        subscriber.handler->writeStatus(measureStatus());
    }
    if (subscriber.wants(ZovavuCommand::log)) {
        // Clears what a reconnecting handler still shows, since the retained lines are sent again
        // below.
        subscriber.handler->clearLogs();
        // Disabled logging is -1 here, which is reported to clients as 0.
        subscriber.handler->setDefaultLogLevel(std::max(m_logLevel, 0));
        // The newest lines are kept: of 3000 retained with a maximum of 300, the last 300; of 40,
        // all 40. A negative maximum gives none.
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

void ZovavuCommandServerCore::sendInitial(Subscriber& subscriber)
{
    // Without a service the lists are sent empty rather than left out, so the client knows there
    // is nothing to show.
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

void ZovavuCommandServerCore::unsubscribe(quint64 id)
{
    const auto it = m_subscribers.find(id);
    if (it != m_subscribers.end()) {
        // Read before the erase, which makes the iterator invalid.
        const std::chrono::milliseconds interval = it->statusInterval();
        m_subscribers.erase(it);
        stopUnusedStatusClock(interval);
    }
}

void ZovavuCommandServerCore::appendLog(int level, const QString& message)
{
    // Higher levels are more detailed: at info, debug is dropped and error passes. A dropped line
    // is not retained either, so raising the level later does not bring it back.
    if (level > m_logLevel) {
        return;
    }
    const ZovavuLogEntry entry { level, QStringLiteral("%1 %2").arg(ZovavuLogLevel::name(level).toUpper(), message) };
    // Read for each line, so a changed limit applies from the next one. Zero or less means 3000.
    const int setupLimit = ZovavuCurrentSetup().logMaxLines;
    const size_t limit = size_t(setupLimit > 0 ? setupLimit : kDefaultRetainedLogLines);
    m_logs.push_back(entry);
    // A loop, because the limit may have shrunk: going from 3000 to 1000, the next line makes 3001
    // and 2001 go.
    while (m_logs.size() > limit) {
        m_logs.pop_front();
    }
    for (const Subscriber& subscriber : m_subscribers) {
        if (subscriber.wants(ZovavuCommand::log)) {
            subscriber.handler->writeLogs({ entry });
        }
    }
}

void ZovavuCommandServerCore::publishGroups()
{
    // Several results of one test round often land together; one report carries them all.
    if (m_groupsPending) {
        return;
    }
    m_groupsPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the report is written, so a change made meanwhile schedules another
        // report.
        m_groupsPending = false;
        // The service may have closed since this was queued; closeService has then already sent
        // empty lists.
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

void ZovavuCommandServerCore::publishClashMode(const QString& mode)
{
    for (const Subscriber& subscriber : m_subscribers) {
        if (subscriber.wants(ZovavuCommand::clashMode)) {
            subscriber.handler->updateClashMode(mode);
        }
    }
}

void ZovavuCommandServerCore::clearLogs()
{
    // The retained lines go too, so later subscribers do not receive them.
    m_logs.clear();
    for (const Subscriber& subscriber : m_subscribers) {
        if (subscriber.wants(ZovavuCommand::log)) {
            subscriber.handler->clearLogs();
        }
    }
}

void ZovavuCommandServerCore::setDefaultLogLevel(int level)
{
    if (level < ZovavuLogLevel::panic || level > ZovavuLogLevel::trace) {
        throw ZovavuCommandError(ZovavuCommandError::invalidArgument, QStringLiteral("Unknown log level: %1").arg(level));
    }
    // Holds until the next startService, which sets the level from its configuration; it also
    // turns logging back on after -1.
    m_logLevel = level;
    for (const Subscriber& subscriber : m_subscribers) {
        if (subscriber.wants(ZovavuCommand::log)) {
            subscriber.handler->setDefaultLogLevel(level);
        }
    }
}

ZovavuStatusMessage ZovavuCommandServerCore::measureStatus()
{
    ZovavuStatusMessage message;
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (statm.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = statm.readAll().split(' ');
        if (fields.size() > 1) {
            // The second field of statm is resident memory in pages: 2560 pages of 4096 bytes give
            // 10485760. If the file cannot be read, the field keeps its default.
            message.memory = fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE);
        }
    }
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Threads:")) {
                // The label is 8 characters long, so "Threads:", a tab and "12" leave 12. The
                // field carries the process's thread count.
                message.goroutines = line.mid(8).trimmed().toInt();
            }
        }
    }
    return message;
}

} // namespace kelvra
