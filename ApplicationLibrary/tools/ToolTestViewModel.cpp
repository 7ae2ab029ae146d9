/*
 * Runs one network test at a time, either through a service session or as a local test object, and
 * tells runs apart by a generation number. Starting, cancelling and destroying each raise that
 * number before releasing the current run, so whatever arrives late from it no longer matches.
 * Errors end a run only while its generation is current.
 */
#include "ApplicationLibrary/tools/ToolTestViewModel.h"

#include "Library/core/CancelledError.h"

#include <stdexcept>

namespace kelvra {

ToolTestViewModel::ToolTestViewModel(const CommandTarget* target, QObject* parent) : BaseViewModel(parent), m_target(target) {}

ToolTestViewModel::~ToolTestViewModel()
{
    // Nothing is emitted here, unlike in cancelTest(), so listeners hear nothing during teardown.
    ++m_generation;
    releaseRun();
}

void ToolTestViewModel::setSelectedOutbound(const QString& tag)
{
    if (m_selectedOutbound == tag) {
        return;
    }
    m_selectedOutbound = tag;
    Q_EMIT selectedOutboundChanged();
}

QMetaObject::Connection ToolTestViewModel::onSelectedOutboundChanged(QObject* context, std::function<void()> changed)
{
    return connect(this, &ToolTestViewModel::selectedOutboundChanged, context, std::move(changed));
}

quint64 ToolTestViewModel::beginRun(const std::function<void()>& clearFigures)
{
    // A new run stops the one before; its late reports carry the old generation.
    const quint64 generation = ++m_generation;
    releaseRun();
    m_throughService = false;
    m_phase = -1;
    clearFigures();
    Q_EMIT resultsChanged();
    // Emits nothing when this run replaces one still running, since the flag is already true.
    setRunning(true);
    return generation;
}

QCoro::Task<void> ToolTestViewModel::runThroughService(quint64 generation, SessionStart start, QString action)
{
    // The model may be destroyed while start() is awaited, so after that point members are reached
    // only through this pointer.
    QPointer<ToolTestViewModel> self(this);
    m_throughService = true;
    try {
        if (!start) {
            throw std::runtime_error("The service cannot run this test.");
        }
        std::shared_ptr<ZovavuTestSession> session = co_await start();
        if (!self || !self->isCurrent(generation)) {
            // Cancelled or replaced meanwhile: the late session is closed at once.
            co_return;
        }
        if (!session) {
            throw std::runtime_error("The service started no test.");
        }
        self->m_session = std::move(session);
    } catch (const CancelledError&) {
    } catch (...) {
        // If run 4 fails after run 5 has begun, its error is dropped and run 5 keeps running.
        if (self && self->isCurrent(generation)) {
            self->setRunning(false);
            self->setAlert(AlertState(action, std::current_exception()));
        }
    }
}

void ToolTestViewModel::cancelTest()
{
    ++m_generation;
    releaseRun();
    setRunning(false);
}

void ToolTestViewModel::releaseRun()
{
    // Both end their run: the session closes, the local test stops its work.
    m_session.reset();
    if (m_standaloneTest) {
        m_standaloneTest->cancel();
        m_standaloneTest.reset();
    }
}

void ToolTestViewModel::endRun()
{
    // The local test is dropped without cancel(), and the generation stays as it is.
    m_session.reset();
    m_standaloneTest.reset();
    setRunning(false);
}

void ToolTestViewModel::setRunning(bool running)
{
    if (m_running == running) {
        return;
    }
    m_running = running;
    Q_EMIT isRunningChanged();
}

void ToolTestViewModel::applyError(quint64 generation, const std::optional<QString>& message)
{
    if (!isCurrent(generation)) {
        return;
    }
    endRun();
    // A missing or empty message ends the run without an alert.
    if (message && !message->isEmpty()) {
        setAlert(AlertState::fromErrorMessage(*message));
    }
}

} // namespace kelvra
