/*
 * Takes the thread that owns the application object as the main thread and compares or queues
 * against it.
 */
#include "GhosttyTerminal/TerminalMainThread.h"

#include "Library/core/SystemLog.h"

#include <QCoreApplication>
#include <QThread>

namespace kelvra::TerminalMainThread {

bool isCurrent()
{
    const QCoreApplication* app = QCoreApplication::instance();
    // Without an application object this is false on every thread, so check() reports even there.
    return app && QThread::currentThread() == app->thread();
}

void run(std::function<void()> work)
{
    // Work run at once here can overtake work queued earlier from another thread.
    if (isCurrent()) {
        work();
        return;
    }
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
    }
}

void check(const char* where)
{
    if (!isCurrent()) {
        SystemLog("GhosttyTerminal").error(QStringLiteral("%1 called off the main thread").arg(QLatin1String(where)));
        Q_ASSERT_X(false, where, "terminal objects live on the main thread");
    }
}

} // namespace kelvra::TerminalMainThread
