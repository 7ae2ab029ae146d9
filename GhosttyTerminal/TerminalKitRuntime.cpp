/*
 * Connects the terminal kit's plain function callbacks to the bridge object behind a surface.
 * `config` fills the record with these functions; a callback that needs its bridge casts it from
 * the userdata or, for actions, asks the kit registered for the application. Work then moves to
 * the main thread with a weak reference, so a bridge destroyed meanwhile is skipped. An
 * application must be registered before its actions can get through. A clipboard read can take two
 * rounds: an answer marked unconfirmed and, if the kit asks back, a second one after the user's
 * decision.
 */
#include "GhosttyTerminal/TerminalKitRuntime.h"

#include "GhosttyTerminal/TerminalCallbackBridge.h"
#include "GhosttyTerminal/TerminalDebugLog.h"
#include "GhosttyTerminal/TerminalDebugText.h"
#include "GhosttyTerminal/TerminalKit.h"
#include "GhosttyTerminal/TerminalMainThread.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QMimeData>

#include <mutex>

namespace kelvra {

namespace {

// The kit of each live application, so the action callback (which only gets the
// application handle) can ask the right kit for the userdata of the application and surface.
struct AppRegistry {
    std::mutex lock;
    QHash<TerminalKitApp, TerminalKit*> kits;
};

AppRegistry& appRegistry()
{
    // Allocated once and never deleted, so a callback that arrives while static objects are being
    // destroyed still finds a usable mutex and table.
    static AppRegistry* const registry = new AppRegistry;
    return *registry;
}

TerminalKit* kitOfApp(TerminalKitApp app)
{
    AppRegistry& registry = appRegistry();
    const std::lock_guard guard(registry.lock);
    // An unknown handle gives null. The lock covers the lookup only, so the kit itself must
    // outlive the use its caller makes of the pointer.
    return registry.kits.value(app);
}

void completeClipboardRequest(TerminalKit& kit, TerminalKitSurface surface, const QByteArray& text, void* state,
    bool confirmed)
{
    kit.surfaceCompleteClipboardRequest(surface, text.constData(), state, confirmed);
}

QClipboard* clipboard()
{
    // Without a QGuiApplication (none created, or only a QCoreApplication) the cast yields null,
    // so callers must check the result.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

// The kit's clipboard code as Qt's mode: the selection clipboard is X's primary selection.
QClipboard::Mode clipboardMode(int kitClipboard)
{
    return kitClipboard == TerminalKitCode::clipboardSelection ? QClipboard::Selection : QClipboard::Clipboard;
}

// The plain text of the clipboard `mode`; absent when it holds none. Main thread only.
std::optional<QString> clipboardText(QClipboard::Mode mode)
{
    QClipboard* board = clipboard();
    const QMimeData* data = board ? board->mimeData(mode) : nullptr;
    if (!data || !data->hasText()) {
        return std::nullopt;
    }
    return data->text();
}

// Answers a read request on the main thread; false when there is nothing to answer with.
bool answerReadRequest(const std::shared_ptr<TerminalCallbackBridge>& bridge, QClipboard::Mode mode, void* state)
{
    if (!bridge->rawSurface || !bridge->kit) {
        return false;
    }
    const std::optional<QString> text = clipboardText(mode);
    if (!text) {
        TerminalDebugLog::input(QStringLiteral("clipboard paste read empty"));
        return false;
    }
    TerminalDebugLog::input(QLatin1String("clipboard paste read ") + TerminalDebugText::countsText(*text));
    // `confirmed` is false because the user has not been asked yet. The temporary UTF-8 bytes live
    // until the call returns, not longer.
    completeClipboardRequest(*bridge->kit, bridge->rawSurface, text->toUtf8(), state, false);
    TerminalDebugLog::input(QStringLiteral("clipboard paste complete"));
    return true;
}

TerminalClipboardConfirmation confirmationReason(quint32 request)
{
    return request == TerminalKitCode::clipboardRequestPaste ? TerminalClipboardConfirmation::unsafePaste
                                                             : TerminalClipboardConfirmation::programRead;
}

} // namespace

TerminalKitRuntimeConfig TerminalKitRuntime::config(void* userdata, void (*wakeup)(void*))
{
    TerminalKitRuntimeConfig runtime;
    runtime.userdata = userdata;
    // A Linux desktop has a selection clipboard where X11 (or a Wayland compositor with the
    // primary-selection protocol) runs.
    QClipboard* board = clipboard();
    // Asked once, when the record is made: without a QGuiApplication at that moment the flag stays
    // false.
    runtime.supportsSelectionClipboard = board && board->supportsSelection();
    runtime.wakeupCallback = wakeup;
    runtime.actionCallback = &TerminalKitRuntime::actionCallback;
    runtime.readClipboardCallback = &TerminalKitRuntime::readClipboardCallback;
    runtime.confirmReadClipboardCallback = &TerminalKitRuntime::confirmReadClipboardCallback;
    runtime.writeClipboardCallback = &TerminalKitRuntime::writeClipboardCallback;
    runtime.closeSurfaceCallback = &TerminalKitRuntime::closeSurfaceCallback;
    return runtime;
}

void TerminalKitRuntime::registerApp(TerminalKitApp app, TerminalKit& kit)
{
    AppRegistry& registry = appRegistry();
    const std::lock_guard guard(registry.lock);
    // Only the address is stored, without ownership. Registering the same handle again replaces
    // the earlier kit.
    registry.kits.insert(app, &kit);
}

void TerminalKitRuntime::unregisterApp(TerminalKitApp app)
{
    AppRegistry& registry = appRegistry();
    const std::lock_guard guard(registry.lock);
    registry.kits.remove(app);
}

bool TerminalKitRuntime::actionCallback(TerminalKitApp app, TerminalKitTarget target, TerminalKitAction action)
{
    TerminalKit* kit = app ? kitOfApp(app) : nullptr;
    // Only actions aimed at a surface go further; those for the application as a whole stop here.
    if (!kit || !kit->appUserdata(app) || target.tag != TerminalKitCode::targetSurface || !target.surface) {
        return false;
    }
    auto* bridge = static_cast<TerminalCallbackBridge*>(kit->surfaceUserdata(target.surface));
    if (!bridge) {
        return false;
    }
    // The capture list is evaluated now, on the calling thread, so the texts are collected before
    // the callback returns rather than when the lambda runs.
    TerminalMainThread::run([weak = bridge->weak_from_this(), action, texts = TerminalActionTexts::capture(action)] {
        if (const auto held = weak.lock()) {
            held->handleAction(action, texts);
        }
    });
    return false;
}

bool TerminalKitRuntime::readClipboardCallback(void* userdata, int kitClipboard, void* state)
{
    const QClipboard::Mode mode = clipboardMode(kitClipboard);
    auto* bridge = static_cast<TerminalCallbackBridge*>(userdata);
    if (!bridge || !state || !bridge->rawSurface) {
        return false;
    }
    // The clipboard is only touched on the main thread; a request from elsewhere is answered
    // there, later.
    if (!TerminalMainThread::isCurrent()) {
        // The surface is remembered with the request and compared on arrival: if the bridge has
        // since dropped or changed its surface, `state` belongs to the old one and must not be
        // completed on another.
        TerminalMainThread::run([weak = bridge->weak_from_this(), surface = bridge->rawSurface, mode, state] {
            const auto held = weak.lock();
            if (held && held->rawSurface == surface) {
                answerReadRequest(held, mode, state);
            }
        });
        // The outcome is not known yet, so true means only that the request was passed on.
        return true;
    }
    // `shared_from_this` requires the bridge to be owned by a shared_ptr, as does the weak
    // reference used above.
    return answerReadRequest(bridge->shared_from_this(), mode, state);
}

void TerminalKitRuntime::confirmReadClipboardCallback(void* userdata, const char* text, void* state, quint32 request)
{
    auto* bridge = static_cast<TerminalCallbackBridge*>(userdata);
    if (!bridge || !text || !state || !bridge->rawSurface) {
        return;
    }
    // A deep copy, as `text` is borrowed from the caller and the question to the user may outlast
    // this call.
    const QByteArray bytes(text);
    TerminalDebugLog::input(QStringLiteral("clipboard paste confirm request=%1 ").arg(request) + TerminalDebugText::countsText(QString::fromUtf8(bytes)));
    TerminalMainThread::run([weak = bridge->weak_from_this(), surface = bridge->rawSurface, bytes, state, request] {
        const auto held = weak.lock();
        if (!held || held->rawSurface != surface) {
            return;
        }
        auto* asker = held->delegate.as<TerminalSurfaceClipboardConfirmationDelegate>();
        // Nobody to ask is a refusal: text that could run commands never passes unasked.
        auto reply = [weak, surface, bytes, state](bool allowed) {
            // The user may answer much later, so the bridge and its surface are checked again.
            // Capturing `weak` instead of `held` keeps an open question from prolonging the
            // bridge's life.
            const auto bridge = weak.lock();
            if (!bridge || bridge->rawSurface != surface || !bridge->kit) {
                return;
            }
            if (!allowed) {
                // A refusal completes the request too, with null text, so the kit gets an answer
                // for `state` either way.
                bridge->kit->surfaceCompleteClipboardRequest(surface, nullptr, state, false);
                return;
            }
            completeClipboardRequest(*bridge->kit, surface, bytes, state, true);
            TerminalDebugLog::input(QStringLiteral("clipboard paste confirmed"));
        };
        if (!asker) {
            reply(false);
            return;
        }
        asker->terminalSurfaceConfirmClipboard(confirmationReason(request), QString::fromUtf8(bytes), std::move(reply));
    });
}

void TerminalKitRuntime::writeClipboardCallback(void*, int kitClipboard, const TerminalKitClipboardContent* content, size_t count)
{
    if (count == 0 || !content || !content[0].data) {
        return;
    }
    // The text is decoded while the lambda is being built, so the kit's buffer need not outlive
    // this call. The bridge is not needed, as the clipboard belongs to the whole application.
    TerminalMainThread::run([text = QString::fromUtf8(content[0].data), mode = clipboardMode(kitClipboard)] {
        if (QClipboard* board = clipboard()) {
            board->clear(mode);
            board->setText(text, mode);
        }
    });
}

void TerminalKitRuntime::closeSurfaceCallback(void* userdata, bool processAlive)
{
    auto* bridge = static_cast<TerminalCallbackBridge*>(userdata);
    if (!bridge) {
        return;
    }
    TerminalMainThread::run([weak = bridge->weak_from_this(), processAlive] {
        if (const auto held = weak.lock()) {
            held->handleClose(processAlive);
        }
    });
}

} // namespace kelvra
