#include "MacLibrary/MacApplicationEnd.h"

#include "Library/core/Error.h"
#include "Library/core/SystemLog.h"
#include "Library/core/TimeLimit.h"
#include "MacLibrary/ProgramWindows.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace kelvra {
namespace {

const SystemLog kMacApplicationEndLog("MacApplication");

} // namespace

MacApplicationEnd::MacApplicationEnd(std::function<void()> terminate, std::function<QCoro::Task<void>()> endWithProgram, QObject* parent)
    : QObject(parent), m_terminate(std::move(terminate)), m_endWithProgram(std::move(endWithProgram))
{
}

void MacApplicationEnd::terminate()
{
    if (m_terminate) {
        kMacApplicationEndLog.info(QStringLiteral("terminating"));
        m_terminate();
        return;
    }
    if (std::exchange(m_ending, true)) {
        return;
    }
    kMacApplicationEndLog.info(QStringLiteral("terminating"));
    endRun();
}

QCoro::Task<void> MacApplicationEnd::endRun()
{
    // The windows go at once, so the program looks ended while the tunnel host stops.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (ProgramWindows::isProgramWindow(widget)) {
            widget->hide();
        }
    }
    if (m_endWithProgram) {
        const QPointer<MacApplicationEnd> self(this);
        try {
            if (!co_await awaitWithin(kEndLimit, m_endWithProgram())) {
                kMacApplicationEndLog.warning(QStringLiteral("ending without waiting any longer for the tunnel host"));
            }
        } catch (const std::exception& error) {
            kMacApplicationEndLog.warning(QStringLiteral("ending: %1").arg(describeError(error)));
        }
        if (!self) {
            co_return;
        }
    }
    // Not quit(): that asks every window to close first, and the main window only hides.
    // From the event loop, so an end asked for before the loop runs still ends it.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

} // namespace kelvra
