/*
 * Runs one SSH session and joins it to an in-memory terminal. Output from the engine comes through
 * SessionHandler, is queued to the main thread and fed to the terminal; typed bytes and size
 * changes go the other way through TerminalRelay to sendInput() and sendResize(). start() runs
 * once and keeps its client before waiting, so that close() can end the connection at any stage.
 * The phase moves from connecting to running to finished, and each change is announced by signals.
 * Whatever runs later, queued or after a wait, checks that the view model still exists before
 * using it.
 */
#include "ApplicationLibrary/tailscale/TerminalWrapperViewModel.h"

#include "ApplicationLibrary/tailscale/TailsshTerminalExtras.h"
#include "ApplicationLibrary/terminalappearance/TerminalAppearance.h"
#include "GhosttyTerminal/InMemoryTerminalSession.h"
#include "GhosttyTerminal/TerminalViewState.h"
#include "Library/core/CancelledError.h"
#include "Library/core/Error.h"
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"
#include "Library/tunnel/CommandTarget.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>

#include <algorithm>

namespace kelvra {

// The terminal session's callbacks hold this weakly, so a terminal that outlives its window
// never reaches a destroyed view model.
struct TerminalRelay {
    QPointer<TerminalWrapperViewModel> viewModel;
};

namespace {

// One queued call per callback keeps the callbacks in arrival order and lets none of them
// run inside the engine's or the terminal's own code.
template <typename Work>
void onMainThread(Work work)
{
    // The call is bound to the application object, not to the view model, so it still runs after a
    // window is gone. That is why each piece of work makes its own check.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

// Turns the engine's callbacks into calls on the view model. Missing texts become empty strings
// here, so the handle methods need no optionals.
class SessionHandler : public ZovavuTailscaleSSHHandler {
public:
    explicit SessionHandler(TerminalWrapperViewModel* viewModel) : m_viewModel(viewModel) {}

    void onReady() override
    {
        deliver([](TerminalWrapperViewModel& model) { model.handleReady(); });
    }
    void onOutput(const QByteArray& bytes) override
    {
        if (bytes.isEmpty()) {
            return;
        }
        // The bytes are captured by value because the call runs after this callback has returned.
        deliver([bytes](TerminalWrapperViewModel& model) { model.handleOutput(bytes); });
    }
    void onAuthBanner(const std::optional<QString>& banner) override
    {
        deliver([text = banner.value_or(QString())](TerminalWrapperViewModel& model) { model.handleBanner(text); });
    }
    void onExit(qint32 exitCode, const std::optional<QString>& signal, const std::optional<QString>& errorMessage) override
    {
        deliver([exitCode, signal = signal.value_or(QString()), error = errorMessage.value_or(QString())](TerminalWrapperViewModel& model) {
            model.handleExit(exitCode, signal, error);
        });
    }
    void onError(const std::optional<QString>& message) override
    {
        deliver([text = message.value_or(QString())](TerminalWrapperViewModel& model) { model.handleError(text); });
    }

private:
    template <typename Work>
    void deliver(Work work)
    {
        onMainThread([viewModel = m_viewModel, work = std::move(work)] {
            // Tested when the call runs, not when it is queued, since the view model may be
            // destroyed in between.
            if (viewModel) {
                work(*viewModel);
            }
        });
    }

    QPointer<TerminalWrapperViewModel> m_viewModel;
};

// Both markers are six bytes long, and filterInput() relies on that when it skips either of them
// by the length of the first.
const QByteArray kPasteStart = QByteArrayLiteral("\x1b[200~");
const QByteArray kPasteEnd = QByteArrayLiteral("\x1b[201~");

} // namespace

TerminalWrapperViewModel::TerminalWrapperViewModel(const CommandTarget* target, PostNotification postNotification, QObject* parent)
    : QObject(parent)
    , m_extras(std::make_unique<TailsshTerminalExtras>())
    , m_relay(std::make_shared<TerminalRelay>())
    , m_startedAtMs(QDateTime::currentMSecsSinceEpoch())
    , m_postNotification(std::move(postNotification))
    , m_target(target)
{
    // The terminal's callbacks get only a weak reference to the relay. The view model owns the
    // relay, so once it is destroyed lock() yields nothing and late input is dropped.
    const std::weak_ptr<TerminalRelay> relay = m_relay;
    m_terminalSession = std::make_shared<InMemoryTerminalSession>(
        [relay](const QByteArray& bytes) {
            onMainThread([relay, bytes] {
                if (const auto held = relay.lock(); held && held->viewModel) {
                    held->viewModel->sendInput(bytes);
                }
            });
        },
        [relay](const InMemoryTerminalViewport& viewport) {
            onMainThread([relay, viewport] {
                if (const auto held = relay.lock(); held && held->viewModel) {
                    held->viewModel->sendResize(viewport);
                }
            });
        });
    m_terminalState = TerminalAppearance::read().makeViewState();
    TerminalSurfaceOptions options;
    options.backend = TerminalSessionBackend::inMemory(m_terminalSession);
    options.context = TerminalSurfaceContext::window;
    m_terminalState->setConfiguration(options);
    m_relay->viewModel = this;
    m_extras->setState(m_terminalState.get());
    QPointer<TerminalWrapperViewModel> self(this);
    m_extras->onDesktopNotification = [self](const QString& title, const QString& body) {
        if (self) {
            self->postDesktopNotification(title, body);
        }
    };
    // A new terminal title counts as a change, so views listening to this one signal also renew
    // the window title.
    connect(m_extras.get(), &TailsshTerminalExtras::titleChanged, this, &TerminalWrapperViewModel::changed);
}

TerminalWrapperViewModel::~TerminalWrapperViewModel()
{
    // Ends the session while the members are still there, and marks a start() that is still
    // waiting as closed.
    close();
    // The view may still hold the extras as its delegate for a moment; no handler of ours
    // may run after this.
    m_extras->onDesktopNotification = nullptr;
    m_extras->onOpenURL = nullptr;
    m_extras->onConfirmClipboard = nullptr;
}

// The session is taken by value, so it stays in the coroutine's frame across the wait. The flag is
// set before the first suspension, so a second call made meanwhile returns at once.
QCoro::Task<void> TerminalWrapperViewModel::start(TailscaleSSHPresentedSession session)
{
    if (m_hasStarted) {
        co_return;
    }
    m_hasStarted = true;
    ZovavuTailscaleSSHOptions options;
    options.endpointTag = session.endpointTag;
    options.peerAddress = session.peerAddress;
    options.username = session.username;
    options.terminalType = session.terminalType;
    options.columns = 80;
    options.rows = 24;
    options.hostKeys = session.hostKeys;
    options.forwardAgent = session.forwardAgent;

    // The view model may be destroyed during the wait, so after it no member may be touched before
    // this pointer has been tested.
    QPointer<TerminalWrapperViewModel> self(this);
    const auto handler = std::make_shared<SessionHandler>(this);
    std::shared_ptr<ZovavuStandaloneCommandClient> client;
    std::shared_ptr<ZovavuTailscaleSSHSession> started;
    try {
        // A client of its own: the session lives on a connection of its own.
        client = CommandTarget::clientOf(m_target);
        // Kept before the wait: otherwise close() would find no client to disconnect while the
        // session is still being made.
        m_commandClient = client;
        started = co_await client->startTailscaleSSHSession(options, handler);
    } catch (const CancelledError&) {
        // A cancelled start is no failure to show, so the phase stays as it is.
        co_return;
    } catch (const std::exception& error) {
        if (self) {
            self->finish(TailscaleSSHEndReason::error(describeError(error)));
        }
        co_return;
    }
    // The window closed while the engine took the session: it must not run on unseen.
    if (!self || self->m_closed) {
        // Uses the local variables, not the members, because the view model may no longer exist
        // here.
        started->close();
        client->disconnect();
        co_return;
    }
    m_zovavuSession = std::move(started);
    // The terminal took its size when the window showed, before the engine held the session,
    // and the session starts at 80 × 24: without this the remote side would keep the wrong
    // size until the user resized the window.
    const std::optional<InMemoryTerminalViewport> viewport = m_terminalSession->lastViewport();
    // A terminal of 120 × 30 sends one resize; one of exactly 80 × 24 sends none.
    if (viewport && (viewport->columns != options.columns || viewport->rows != options.rows)) {
        sendResize(*viewport);
    }
}

void TerminalWrapperViewModel::close()
{
    // Set first, so that a start() still waiting sees it and closes the session it receives.
    m_closed = true;
    if (m_zovavuSession) {
        // The member is emptied before the call, so a second close() finds no session and later
        // input is dropped. The session is closed before its connection is cut.
        std::exchange(m_zovavuSession, nullptr)->close();
        disconnect();
    } else if (m_commandClient) {
        disconnect();
    }
}

void TerminalWrapperViewModel::disconnect()
{
    // close(), finish() and handleExit() can all get here; emptying the member makes the client
    // disconnect once only.
    if (const auto client = std::exchange(m_commandClient, nullptr)) {
        client->disconnect();
    }
}

// The way out for failures, both from start() and from handleError(). The listeners learn the
// reason before the connection is cut.
void TerminalWrapperViewModel::finish(TailscaleSSHEndReason reason)
{
    m_phase = Phase::finished(std::move(reason));
    Q_EMIT phaseChanged();
    Q_EMIT changed();
    disconnect();
}

void TerminalWrapperViewModel::handleReady()
{
    // A phase that is already running or finished is left alone, so a late report cannot bring an
    // ended session back. The banner is cleared in either case.
    if (m_phase.kind == Phase::Kind::connecting) {
        m_phase = Phase::running();
        Q_EMIT phaseChanged();
    }
    m_authBanner.reset();
    Q_EMIT authBannerChanged();
    Q_EMIT changed();
}

void TerminalWrapperViewModel::handleOutput(const QByteArray& bytes) { m_terminalSession->feed(bytes); }

void TerminalWrapperViewModel::handleBanner(const QString& banner)
{
    m_authBanner = banner;
    Q_EMIT authBannerChanged();
    Q_EMIT changed();
}

void TerminalWrapperViewModel::handleExit(qint32 exitCode, const QString& signal, const QString& errorMessage)
{
    // Counted from the construction of this object. The wall clock can be set back meanwhile, so a
    // negative span becomes 0 before it is made unsigned.
    const qint64 elapsedMs = std::max<qint64>(0, QDateTime::currentMSecsSinceEpoch() - m_startedAtMs);
    // A negative code is reported to the terminal as 0, since the conversion to unsigned would
    // make it huge. The reason below keeps the code as it came.
    m_terminalSession->processExited(quint32(std::max<qint32>(exitCode, 0)), quint64(elapsedMs));
    TailscaleSSHEndReason reason;
    // An error message outranks the code. Code 0 with a signal is not clean: it gives an exit with
    // 0 and the signal, while code 2 without a signal gives an exit with 2 and none.
    if (!errorMessage.isEmpty()) {
        reason = TailscaleSSHEndReason::error(errorMessage);
    } else if (exitCode == 0 && signal.isEmpty()) {
        reason = TailscaleSSHEndReason::cleanExit();
    } else {
        reason = TailscaleSSHEndReason::exit(exitCode, signal.isEmpty() ? std::nullopt : std::optional<QString>(signal));
    }
    // Read before the reason is moved into the phase.
    const bool clean = reason.kind == TailscaleSSHEndReason::Kind::cleanExit;
    m_phase = Phase::finished(std::move(reason));
    Q_EMIT phaseChanged();
    Q_EMIT changed();
    // Closing the window may destroy this view model, so nothing of it is used after the handler
    // until this pointer has been tested.
    QPointer<TerminalWrapperViewModel> self(this);
    if (clean && onWindowClose) {
        onWindowClose();
    }
    if (self) {
        disconnect();
    }
}

void TerminalWrapperViewModel::handleError(const QString& message)
{
    // The first end reason stays; an error that follows the end does not replace it.
    if (m_phase.kind == Phase::Kind::finished) {
        return;
    }
    finish(TailscaleSSHEndReason::error(message));
}

void TerminalWrapperViewModel::sendInput(const QByteArray& bytes)
{
    // Input typed before the session is held is dropped, not kept for later.
    if (!m_zovavuSession) {
        return;
    }
    const QByteArray filtered = filterInput(bytes);
    if (!filtered.isEmpty()) {
        m_zovavuSession->sendInput(filtered);
    }
}

// Removes the bracketed-paste markers and turns each line feed into a carriage return, which is
// what the Enter key sends. A paste of "a", line feed, "b" between its markers goes out as "a",
// carriage return, "b".
QByteArray TerminalWrapperViewModel::filterInput(const QByteArray& bytes)
{
    QByteArray output;
    // Bytes are dropped or replaced one for one, so the output never outgrows the input.
    output.reserve(bytes.size());
    const QByteArrayView input(bytes);
    for (qsizetype at = 0; at < input.size();) {
        const QByteArrayView rest = input.sliced(at);
        if (rest.startsWith(kPasteStart) || rest.startsWith(kPasteEnd)) {
            at += kPasteStart.size();
            continue;
        }
        output.append(input[at] == '\n' ? '\r' : input[at]);
        ++at;
    }
    return output;
}

void TerminalWrapperViewModel::sendResize(const TerminalGridMetrics& viewport)
{
    // A size before the session is held is not queued; start() sends the terminal's size
    // of that moment instead.
    if (m_zovavuSession) {
        m_zovavuSession->sendResize(viewport.columns, viewport.rows, qint32(viewport.widthPixels), qint32(viewport.heightPixels));
    }
}

void TerminalWrapperViewModel::postDesktopNotification(const QString& title, const QString& body)
{
    // Without a callback the notification is dropped silently.
    if (m_postNotification) {
        m_postNotification(title, body);
    }
}

} // namespace kelvra
