#include "GhosttyTerminal/TerminalVtermApp.h"

#include "GhosttyTerminal/TerminalMainThread.h"
#include "GhosttyTerminal/TerminalVtermSurface.h"

#include <QCoreApplication>

namespace kelvra {

TerminalVtermApp::TerminalVtermApp(const TerminalKitRuntimeConfig& runtime, const TerminalKitSettings& settings)
    : m_runtime(runtime)
    , m_settings(settings)
{
}

TerminalVtermApp::~TerminalVtermApp()
{
    m_alive->store(false);
    for (const auto& surface : m_surfaces) {
        surface->shutDown();
    }
}

void TerminalVtermApp::add(std::shared_ptr<TerminalVtermSurface> surface)
{
    m_surfaces.push_back(std::move(surface));
}

void TerminalVtermApp::remove(TerminalVtermSurface* surface)
{
    std::erase_if(m_surfaces, [surface](const auto& held) { return held.get() == surface; });
}

void TerminalVtermApp::tick()
{
    m_wakePending.store(false);
    // A copy: a callback run from a surface may free another.
    const std::vector<std::shared_ptr<TerminalVtermSurface>> surfaces = m_surfaces;
    for (const auto& surface : surfaces) {
        if (!surface->isShutDown()) {
            surface->process();
        }
    }
}

void TerminalVtermApp::wake()
{
    if (m_wakePending.exchange(true) || !m_runtime.wakeupCallback) {
        return;
    }
    if (!TerminalMainThread::isCurrent()) {
        m_runtime.wakeupCallback(m_runtime.userdata);
        return;
    }
    // On the main thread the host would tick at once, inside the kit call that asked for
    // it; the next turn of the event loop is soon enough and never re-entrant.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app,
            [alive = m_alive, wakeup = m_runtime.wakeupCallback, userdata = m_runtime.userdata] {
                if (alive->load()) {
                    wakeup(userdata);
                }
            },
            Qt::QueuedConnection);
    }
}

void TerminalVtermApp::performAction(TerminalVtermSurface* surface, const TerminalKitAction& action)
{
    if (m_runtime.actionCallback) {
        m_runtime.actionCallback(this, { TerminalKitCode::targetSurface, surface }, action);
    }
}

} // namespace kelvra
