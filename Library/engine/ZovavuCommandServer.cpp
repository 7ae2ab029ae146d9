/*
 * Owns the engine's thread and the core that lives on it, and carries calls from other threads
 * over to it. They go through onEngine, which blocks until the core has done the work and brings
 * back its result or exception. A process-wide weak pointer behind a mutex names the server that
 * clients find: start() sets it and close() takes it away. After close() there is no core, and
 * calls either do nothing or throw notRunning.
 */
#include "Library/engine/ZovavuCommandServer.h"

#include "Library/engine/ZovavuCommandError.h"
#include "Library/engine/ZovavuCommandServerCore.h"

#include <QThread>

#include <mutex>
#include <optional>

namespace kelvra {
namespace {

std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::weak_ptr<ZovavuCommandServer>& registry()
{
    // Weak, so being registered does not keep a server alive; an expired entry reads as null in
    // current().
    static std::weak_ptr<ZovavuCommandServer> server;
    return server;
}

} // namespace

template <typename F>
auto ZovavuCommandServer::onEngine(F work) const -> decltype(work())
{
    using Result = decltype(work());
    if (!m_core) {
        throw ZovavuCommandError::serviceNotRunning();
    }
    // Handlers run on the engine's thread and may call back in; a blocking queued call from there
    // would wait on itself forever.
    if (QThread::currentThread() == m_thread) {
        return work();
    }
    // An exception must not leave through Qt's event loop, so it is caught on the engine's thread
    // and thrown again on the caller's.
    std::exception_ptr error;
    // The optional spares Result a default constructor; the bool only stands in for void, which
    // cannot be a variable.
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
    m_core = new ZovavuCommandServerCore(std::move(handler), std::move(platform));
    // Moved before the thread starts, so queued calls to the core run on the engine's thread.
    m_core->moveToThread(m_thread);
    m_thread->start();
}

ZovavuCommandServer::~ZovavuCommandServer() { close(); }

void ZovavuCommandServer::start()
{
    std::lock_guard lock(registryMutex());
    // The last server started wins. weak_from_this needs the server to be held by a shared_ptr, as
    // ZovavuNewCommandServer makes it.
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
        // Only its own entry is removed, so closing an older server leaves a newer one registered.
        if (registry().lock().get() == this) {
            registry().reset();
        }
    }
    if (!m_core) {
        return;
    }
    // Taken out before the teardown: a second close(), such as the destructor's, returns early,
    // and a handler told of the closing that calls unsubscribe finds nothing to do.
    ZovavuCommandServerCore* core = std::exchange(m_core, nullptr);
    QThread* thread = std::exchange(m_thread, nullptr);
    if (QThread::currentThread() == thread) {
        // Closed from a handler on the engine thread: finish there without waiting on it.
        core->closeAll();
        // Not deleted at once, because the handler that called close() may itself have been called
        // by the core, whose methods are then still on the stack.
        core->deleteLater();
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread->quit();
        return;
    }
    // The core is deleted on its own thread, because its timers must be stopped on the thread they
    // live in.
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

void ZovavuCommandServer::runCommand(const std::function<void(ZovavuCommandServerCore&)>& command)
{
    onEngine([&] { command(*m_core); });
}

QList<ZovavuOutboundGroupItem> ZovavuCommandServer::outbounds() const
{
    // service() throws when nothing runs, so the check comes first and gives an empty list
    // instead.
    return onEngine([&] { return m_core->isServiceRunning() ? m_core->service().outbounds() : QList<ZovavuOutboundGroupItem>(); });
}

std::shared_ptr<ZovavuCommandServer> ZovavuNewCommandServer(
    std::shared_ptr<ZovavuCommandServerHandler> handler, std::shared_ptr<ZovavuPlatformInterface> platform)
{
    return std::make_shared<ZovavuCommandServer>(std::move(handler), std::move(platform));
}

} // namespace kelvra
