/*
 * Reads the engine version, a stored switch and the size of the working directory, and clears that
 * directory on request. load() publishes its results in stages and ends in loadDataSize().
 * requestDestroy() only picks an alert, whose button leads to performDestroy() directly or through
 * stopServiceAndDestroy(), which first waits for the tunnel to be down. After a successful
 * clearing the loading flag is set again, and the page watching it answers with a new load(). The
 * model can be deleted during an await, so members are used afterwards only once a guarded pointer
 * has been checked.
 */
#include "ApplicationLibrary/settings/CoreViewModel.h"

#include "ApplicationLibrary/engine/EngineNotifications.h"
#include "ApplicationLibrary/foundation/ShareMenu.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/settings/FileSizeText.h"
#include "Library/core/BlockingIO.h"
#include "Library/core/CancelledError.h"
#include "Library/core/DomainError.h"
#include "Library/core/FilePath.h"
#include "Library/core/Variant.h"
#include "Library/engine/ZovavuFormat.h"
#include "Library/engine/ZovavuVersion.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/tunnel/TunnelControl.h"

#include <QCoroSignal>

namespace kelvra {

namespace {

// Alert titles and button labels stay English: the alert presenter looks them up. Messages
// are shown as they come, so they are looked up here.
bool isRunning(TunnelStatus status)
{
    // The transitional states count as running too: a tunnel that is still disconnecting has to be
    // waited for before anything is removed.
    return status == TunnelStatus::connecting || status == TunnelStatus::connected || status == TunnelStatus::reasserting
        || status == TunnelStatus::disconnecting;
}

// Ends the wait in waitUntilDisconnected(). An invalid status counts as stopped, so it does not
// hold the wait until the time-out.
bool isStopped(TunnelStatus status) { return status == TunnelStatus::disconnected || status == TunnelStatus::invalid; }

} // namespace

// Sets the three hooks and leaves the rest at the header's initial values, among them
// throughHelper false and a stop time-out of 20000 ms. The shared objects are looked up when a
// hook is called, not here.
CoreViewModel::Environment CoreViewModel::Environment::standard()
{
    Environment environment;
    environment.helperStatus = [] { return HelperServiceManager::shared().rootHelperStatus(); };
    environment.navigate = [](SettingsPage page) { Q_EMIT EngineNotifications::shared().navigateToSettingsPage(page); };
    environment.openFolder = [](const QString& path) { ShareMenu::showFolderInFileManager(QUrl::fromLocalFile(path)); };
    return environment;
}

CoreViewModel::CoreViewModel(TunnelControl& tunnel, Environment environment, QObject* parent)
    : BaseViewModel(parent)
    , m_tunnel(&tunnel)
    , m_environment(std::move(environment))
{
    // Starts out loading, so a page built on this model shows its indicator and calls load().
    setLoading(true);
}

QCoro::Task<void> CoreViewModel::load()
{
    QPointer<CoreViewModel> self(this);
    // Fixed values replace the real ones, and the return comes before any preference or directory
    // is read.
    if (Variant::screenshotMode) {
        m_version = QStringLiteral("<redacted>");
        m_dataSize = ZovavuFormatBytes(10000000);
        Q_EMIT changed();
        setLoading(false);
        co_return;
    }
    m_version = ZovavuVersion();
    Q_EMIT changed();
    // The version has to be set before this, because clearing the flag makes the page build its
    // form. The switch and the size follow later, each with its own changed.
    setLoading(false);
    const bool disable = co_await SharedPreferences::disableDeprecatedWarnings.getAsync();
    // self lives in the coroutine's frame, so it can still be tested after the model is gone.
    if (!self) {
        co_return;
    }
    // Only the view is set: a value read is never written back.
    m_disableDeprecatedWarnings = disable;
    Q_EMIT changed();
    co_await loadDataSize();
}

QCoro::Task<void> CoreViewModel::loadDataSize()
{
    if (Variant::screenshotMode) {
        co_return;
    }
    QPointer<CoreViewModel> self(this);
    // Without throughHelper this is false and the helper is not asked. With it, a missing
    // helperStatus hook counts as unavailable, just like any status but enabled.
    const bool unavailable = m_environment.throughHelper
        && (!m_environment.helperStatus || m_environment.helperStatus() != HelperServiceManager::Status::enabled);
    const bool throughHelper = m_environment.throughHelper;
    const QString directory = FilePath::workingDirectory();
    const auto read = m_environment.readStatus;
    // The lambda uses only copies of local values and never the model, so a measurement that
    // outlasts the page touches nothing deleted.
    const std::optional<QString> text = co_await BlockingIO::run([=]() -> std::optional<QString> {
        if (throughHelper) {
            // No helper answers a size query in this build.
            return std::nullopt;
        }
        try {
            const std::optional<qint64> size = SettingsDirectories::allocatedSize(directory, read);
            if (size) {
                return fileSizeText(*size);
            }
        } catch (const std::exception&) {
        }
        // Reached both when no size came back and when measuring threw. An empty result therefore
        // comes only from the helper branch, which lets the page tell the two cases apart.
        return KelvraBundleWords::standard("Unknown");
    });
    if (!self) {
        co_return;
    }
    // All three values are set before the one signal, so the form is never built from a mixture of
    // old and new results.
    m_helperUnavailable = unavailable;
    m_dataSize = text;
    m_dataSizeLoaded = true;
    Q_EMIT changed();
}

QCoro::Task<void> CoreViewModel::setDisableDeprecatedWarnings(bool value)
{
    // Set before the await, so a form rebuilt while the preference is being written already shows
    // the new value.
    m_disableDeprecatedWarnings = value;
    co_await SharedPreferences::disableDeprecatedWarnings.setAsync(value);
}

void CoreViewModel::openWorkingDirectory()
{
    // Calling an empty std::function throws, so an environment without this hook makes the button
    // do nothing.
    if (m_environment.openFolder) {
        m_environment.openFolder(FilePath::workingDirectory());
    }
}

AlertState CoreViewModel::helperServiceRequiredAlert()
{
    QPointer<CoreViewModel> self(this);
    return AlertState(QStringLiteral("Helper Service Required"), KelvraBundleWords::standard("Managing working directory requires Helper Service."),
        AlertState::ButtonState { QStringLiteral("App Settings"), AlertState::ButtonState::Role::none,
            [self] {
                if (self && self->m_environment.navigate) {
                    self->m_environment.navigate(SettingsPage::app);
                }
            } },
        AlertState::ButtonState { QStringLiteral("Ok"), AlertState::ButtonState::Role::cancel, {} });
}

void CoreViewModel::showHelperServiceRequired() { setAlert(helperServiceRequiredAlert()); }

// Tests three cases in order: helper missing, service running, otherwise a plain confirmation.
// m_helperUnavailable comes from the last finished measurement, so it is false until the first one
// ends.
void CoreViewModel::requestDestroy()
{
    if (m_helperUnavailable) {
        setAlert(helperServiceRequiredAlert());
        return;
    }
    QPointer<CoreViewModel> self(this);
    // Turns a member coroutine into a button action that does nothing once the model is gone.
    // Dropping the task does not stop it: a QCoro coroutine starts at once and runs on by itself.
    const auto start = [self](auto member) {
        return [self, member] {
            if (self) {
                [[maybe_unused]] auto task = ((*self).*member)();
            }
        };
    };
    const AlertState::ButtonState cancel { QStringLiteral("Cancel"), AlertState::ButtonState::Role::cancel, {} };
    // A connected tunnel with a profile gets the stop alert. A disconnected one, or one without a
    // profile, goes on to the confirmation below.
    if (m_tunnel && m_tunnel->hasProfile() && isRunning(m_tunnel->status())) {
        setAlert(AlertState(QStringLiteral("Service is Running"), KelvraBundleWords::standard("The service must be stopped before destroying the working directory."),
            AlertState::ButtonState { QStringLiteral("Stop Service and Continue"), AlertState::ButtonState::Role::destructive,
                start(&CoreViewModel::stopServiceAndDestroy) },
            cancel));
        return;
    }
    // Nothing of it can be brought back, so the user says so first.
    setAlert(AlertState(QStringLiteral("Destroy Working Directory"),
        KelvraBundleWords::standard("Everything in the working directory will be removed. This cannot be undone."),
        AlertState::ButtonState { QStringLiteral("Destroy"), AlertState::ButtonState::Role::destructive, start(&CoreViewModel::performDestroy) },
        cancel));
}

QCoro::Task<void> CoreViewModel::stopServiceAndDestroy()
{
    QPointer<CoreViewModel> self(this);
    QPointer<TunnelControl> tunnel = m_tunnel;
    const QString action = QStringLiteral("stop service before destroying working directory");
    // Without a tunnel object nobody can confirm that the service is down, so nothing is cleared.
    if (!tunnel) {
        co_return;
    }
    try {
        if (tunnel->hasProfile()) {
            co_await tunnel->stop();
        } else {
            // The profile went away while the alert was open: only a tunnel known to be
            // stopped lets the clearing go on.
            co_await tunnel->refreshStatus();
        }
        if (!self || !tunnel) {
            co_return;
        }
        // Both branches pass through this wait: the reported status decides, not the mere return
        // of stop().
        if (!co_await waitUntilDisconnected()) {
            if (self) {
                self->presentError(DomainError(QStringLiteral("KelvraSettings"), 1, KelvraBundleWords::standard("The service did not stop in time.")), action);
            }
            co_return;
        }
    } catch (const CancelledError&) {
        // A cancelled stop ends quietly, without an alert and without clearing.
        co_return;
    } catch (const std::exception& error) {
        if (self) {
            self->presentError(error, action);
        }
        co_return;
    }
    // Stands outside the try block because performDestroy() reports its own failures under its own
    // action text.
    if (self) {
        co_await self->performDestroy();
    }
}

QCoro::Task<bool> CoreViewModel::waitUntilDisconnected()
{
    QPointer<TunnelControl> tunnel = m_tunnel;
    // The deadline is fixed once for the whole wait. With 20000 ms, a change to disconnecting
    // after 5000 ms leaves at most 15000 ms for the next round, so repeated changes cannot stretch
    // it.
    const auto deadline = std::chrono::steady_clock::now() + m_environment.stopTimeout;
    while (tunnel && !isStopped(tunnel->status())) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            co_return false;
        }
        // Returns on a status change or when the time is up. The result is ignored, since the loop
        // reads the status and the clock again.
        co_await qCoro(tunnel.data(), &TunnelControl::statusChanged, left);
    }
    // A tunnel deleted during the wait gives false: its disappearance is no proof that it stopped.
    co_return static_cast<bool>(tunnel);
}

QCoro::Task<void> CoreViewModel::performDestroy()
{
    QPointer<CoreViewModel> self(this);
    if (m_environment.throughHelper) {
        presentError(DomainError(QStringLiteral("KelvraHelper"), 3, KelvraBundleWords::standard("This Kelvra build has no root helper to manage the working directory.")),
            QStringLiteral("destroy working directory"));
        co_return;
    }
    // The one fixed directory, never a path from elsewhere.
    const QString directory = FilePath::workingDirectory();
    // Copied out, so the blocking work below does not depend on the model staying alive.
    const auto remove = m_environment.remove;
    try {
        co_await BlockingIO::run([directory, remove] { SettingsDirectories::clearDirectory(directory, remove); });
    } catch (const std::exception& error) {
        if (self) {
            self->presentError(error, QStringLiteral("destroy working directory"));
        }
        co_return;
    }
    if (self) {
        // The size and the rest are stale now; this puts the page back into its waiting state,
        // which reads everything again. After a failure the flag is left alone and the form stays.
        self->setLoading(true);
    }
}

} // namespace kelvra
