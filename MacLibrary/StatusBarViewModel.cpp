/*
 * Turns the state of the tunnel, groups, region and profiles into what a tray menu can show, and
 * the menu's commands into engine and preference calls. Apart from switchMoved, the signals
 * emitted here carry no value: a listener reads the getters again. Commands run as coroutines that
 * hold a QPointer to the view model, since it may be destroyed while they are suspended. Command
 * failures go to presentError(). Busy marks keep repeated switch flips and URL tests apart, and a
 * run number does the same for profile reloads.
 */
#include "MacLibrary/StatusBarViewModel.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "Library/core/Error.h"
#include "Library/core/SystemLog.h"
#include "Library/storage/ProfileManager.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/tunnel/CommandClient.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/RunningProfileStatus.h"
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"
#include "MacLibrary/StatusBarMenuTitle.h"

#include <QPointer>
#include <QStringList>

namespace kelvra {
namespace {

const SystemLog kStatusBarViewModelLog("StatusBar");

} // namespace

StatusBarViewModel::StatusBarViewModel(ExtensionEnvironments& environments, StatusBarEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_environments(environments)
    , m_environment(std::move(environment))
    , m_running(new RunningProfileStatus(environments, this))
{
    // Every subscription ends with the view model (the receiver is `this`).
    connect(m_running, &RunningProfileStatus::profileChanged, this, [this] {
        Q_EMIT switchChanged();
        Q_EMIT tunnelChanged();
        updateGroupsAvailability();
    });
    connect(m_running, &RunningProfileStatus::statusChanged, this, [this] {
        Q_EMIT tunnelChanged();
        updateGroupsAvailability();
        Q_EMIT switchChanged();
    });
    connect(&m_environments, &ExtensionEnvironments::extensionProfileLoadingChanged, this, &StatusBarViewModel::switchChanged);
    // The returned task is dropped on purpose: the coroutine runs on by itself, and
    // reloadProfiles() copes with overlapping runs.
    connect(&m_environments, &ExtensionEnvironments::profileUpdate, this, [this] { reloadProfiles(); });
    connect(&m_environments, &ExtensionEnvironments::selectedProfileUpdate, this, [this] { reloadProfiles(); });
    if (CommandClient* shared = m_environments.commandClient()) {
        connect(shared, &CommandClient::groupsChanged, this, [this, shared] { applyGroups(shared->groups()); });
    }
    // A tray lays the menu out before it opens it: the line is kept current all along.
    connect(this, &StatusBarViewModel::tunnelChanged, this, &StatusBarViewModel::regionLineChanged);
    m_environment.watchRegion(this, [this] { Q_EMIT regionLineChanged(); });
}

// Hiding drops the groups and the busy marks but keeps the last profile list. Showing only sets
// the flag, so a profile reload has to be started separately afterwards.
void StatusBarViewModel::setShown(bool shown)
{
    m_shown = shown;
    if (shown) {
        return;
    }
    // Makes a reload that is still waiting fail its current() check, even if the menu is shown
    // again before it resumes.
    ++m_profilesReload;
    m_groups.clear();
    m_urlTestingGroups.clear();
    m_urlTestingAll = false;
}

void StatusBarViewModel::presentError(const QString& description)
{
    kStatusBarViewModelLog.error(QStringLiteral("status menu command failed: ") + description);
    // The alert is optional; the log line above is written either way.
    if (m_environment.presentError) {
        m_environment.presentError(description);
    }
}

void StatusBarViewModel::openApp() const { m_environment.openApp(); }

void StatusBarViewModel::quit() const { m_environment.quit(); }

QString StatusBarViewModel::regionLine() const
{
    // While another engine profile runs, the line says which one, never a region.
    if (active()) {
        // A tunnel that runs a region, or one with no profile name, falls through to the selected
        // region below.
        const std::optional<KelvraAppliedTunnel> applied = m_environment.appliedTunnel();
        if (applied && !applied->runsRegion() && !applied->profileName.isEmpty()) {
            return StatusBarMenuTitle::from(applied->profileName);
        }
    }
    const std::optional<KelvraRegionItem> region = m_environment.selectedRegion ? m_environment.selectedRegion() : std::nullopt;
    if (!region) {
        return KelvraBundleWords::standard("Region not selected");
    }
    // Parts that are missing leave no stray space: a flag and "France" are joined by one space,
    // while "France" without a flag stands alone.
    QStringList parts;
    if (region->flagEmoji && !region->flagEmoji->isEmpty()) {
        parts << *region->flagEmoji;
    }
    if (!region->countryName.isEmpty()) {
        parts << region->countryName;
    }
    return StatusBarMenuTitle::from(parts.join(QLatin1Char(' ')));
}

void StatusBarViewModel::menuWillOpen()
{
    // Read again as the menu opens: what the tunnel host applied has no signal of its own.
    Q_EMIT regionLineChanged();
    // The pointer is a parameter, not a capture: the coroutine's frame keeps its parameters,
    // while captures live in the lambda object, which is gone once this function returns.
    [](QPointer<StatusBarViewModel> self) -> QCoro::Task<void> {
        // The reload is needed only while no profile is known. It may outlast the view model,
        // hence the second check before the signal.
        if (self && !self->m_environments.extensionProfile()) {
            co_await self->m_environments.reload();
        }
        if (self) {
            Q_EMIT self->switchChanged();
        }
    }(this);
}

// MARK: - Connect switch

std::pair<bool, bool> StatusBarViewModel::switchState(TunnelStatus status)
{
    // The pair is enabled, then on. While disconnecting the switch is locked but still on, so it
    // does not jump to off before the tunnel is down. An invalid tunnel gives a switch that is off
    // and locked.
    switch (status) {
    case TunnelStatus::disconnected:
        return { true, false };
    case TunnelStatus::connecting:
    case TunnelStatus::connected:
    case TunnelStatus::reasserting:
        return { true, true };
    case TunnelStatus::disconnecting:
        return { false, true };
    case TunnelStatus::invalid:
        break;
    }
    return { false, false };
}

StatusBarViewModel::Switch StatusBarViewModel::connectSwitch() const
{
    // These defaults stand when there is neither a profile nor a load in progress: the switch is
    // off but can be flipped, so a first connect is possible.
    Switch state { true, false, KelvraBundleWords::standard("Connect") };
    if (const ExtensionProfile* profile = m_environments.extensionProfile()) {
        const auto [enabled, on] = switchState(profile->status());
        state.enabled = enabled;
        state.on = on;
    } else if (m_environments.extensionProfileLoading()) {
        // Loading: the switch waits, and keeps its position.
        state.enabled = false;
        state.on = std::nullopt;
        state.title = QStringLiteral("…");
    }
    // While a connect or stop the switch started runs, a second flip would run both at once.
    state.enabled = state.enabled && !m_switchBusy;
    // Busy locks the switch without moving it: a connected tunnel with a stop under way gives
    // enabled false, on true, busy true.
    state.busy = m_switchBusy;
    return state;
}

// Carries out one flip. switchMoved gives the position to display, switchChanged asks listeners to
// read connectSwitch() again, and commandFinished marks the end. Members are reached through
// `self` after a suspension, once it has been checked.
QCoro::Task<void> StatusBarViewModel::toggleConnection(bool on)
{
    // A flip during another is dropped without a signal, so no commandFinished answers it.
    if (m_switchBusy) {
        co_return;
    }
    QPointer<StatusBarViewModel> self(this);
    // Set before the first suspension, so a second flip arriving in the meantime already finds it.
    m_switchBusy = true;
    Q_EMIT switchChanged();
    Q_EMIT switchMoved(on);
    std::optional<QString> failure;
    // The position to go back to after a failure: off when a connect failed, on when a stop
    // failed.
    bool restore = false;
    if (on) {
        const StatusBarConnectReadiness readiness = co_await self->m_environment.prepareConnect();
        if (!self) {
            co_return;
        }
        if (readiness != StatusBarConnectReadiness::ready) {
            // The main window tells the user why: the disclosure to accept first, or why no
            // profile is ready.
            self->m_switchBusy = false;
            Q_EMIT self->switchChanged();
            Q_EMIT self->switchMoved(false);
            if (readiness == StatusBarConnectReadiness::disclosureNotAccepted) {
                self->m_environment.presentDisclosure();
            } else {
                self->m_environment.openApp();
            }
            Q_EMIT self->commandFinished();
            co_return;
        }
        try {
            co_await self->m_environment.connect();
            if (self) {
                // Shares the try with connect(), so an exception from the reload is treated as a
                // failed connect.
                co_await self->m_environments.reload();
            }
        } catch (const std::exception& error) {
            failure = describeError(error);
        }
    } else if (ExtensionProfile* profile = m_environments.extensionProfile()) {
        try {
            co_await m_environment.stop(*profile);
        } catch (const std::exception& error) {
            failure = describeError(error);
            restore = true;
        }
    }
    if (!self) {
        co_return;
    }
    // Cleared before the signal, because listeners call connectSwitch() in answer and would
    // otherwise still read a locked switch.
    self->m_switchBusy = false;
    Q_EMIT self->switchChanged();
    if (failure) {
        Q_EMIT self->switchMoved(restore);
        self->presentError(*failure);
    }
    // Checked again because presenting the error may take long enough for the view model to go.
    if (self) {
        Q_EMIT self->commandFinished();
    }
}

// MARK: - Groups

bool StatusBarViewModel::active() const
{
    const ExtensionProfile* profile = m_environments.extensionProfile();
    if (!profile) {
        return false;
    }
    // Disconnecting counts as active, so regionLine() can go on naming the running profile until
    // the tunnel is down.
    const TunnelStatus status = profile->status();
    return status == TunnelStatus::connecting || status == TunnelStatus::connected || status == TunnelStatus::reasserting
        || status == TunnelStatus::disconnecting;
}

QList<ZovavuOutboundGroup> StatusBarViewModel::selectableGroups() const
{
    QList<ZovavuOutboundGroup> selectable;
    for (const ZovavuOutboundGroup& group : m_groups) {
        if (group.selectable) {
            selectable.append(group);
        }
    }
    return selectable;
}

void StatusBarViewModel::applyGroups(const std::optional<QList<ZovavuOutboundGroup>>& groups)
{
    // No list and an empty list are the same here: both leave no groups.
    m_groups = groups.value_or(QList<ZovavuOutboundGroup>());
    Q_EMIT groupsChanged();
}

void StatusBarViewModel::updateGroupsAvailability()
{
    // Runs on each profile or status change, so the connect call is repeated while the tunnel
    // stays active.
    if (active()) {
        m_environments.connectCommandClient();
    }
    Q_EMIT availabilityChanged();
}

// Common end of both kinds of URL test. `release` clears the caller's own busy mark, and does so
// before urlTestsChanged, so listeners find the row free. `self` refers to the caller's QPointer
// and can turn null during the alert, which is why it is tested twice.
void StatusBarViewModel::finishURLTest(
    const QPointer<StatusBarViewModel>& self, const std::optional<QString>& failure, const std::function<void(StatusBarViewModel&)>& release)
{
    // The rows stay busy while the alert shows; the alert may outlive the tray.
    if (self && failure) {
        self->presentError(*failure);
    }
    if (self) {
        release(*self);
        Q_EMIT self->urlTestsChanged();
        Q_EMIT self->commandFinished();
    }
}

void StatusBarViewModel::urlTestAllGroups()
{
    const QList<ZovavuOutboundGroup> groups = selectableGroups();
    // A test of a single group does not block this one, but while this one runs urlTestGroup()
    // refuses to start.
    if (groups.isEmpty() || !active() || m_urlTestingAll) {
        return;
    }
    m_urlTestingAll = true;
    Q_EMIT urlTestsChanged();
    // The groups are copied into the coroutine, so a new list from the engine does not disturb the
    // loop.
    [](QPointer<StatusBarViewModel> self, QList<ZovavuOutboundGroup> groups) -> QCoro::Task<void> {
        std::optional<QString> failure;
        try {
            const auto client = self->m_environments.commandTarget().standaloneClient();
            for (const ZovavuOutboundGroup& group : groups) {
                // Groups are tested one after another, and the first failure ends the loop: with
                // A, B and C, an exception at B leaves C untested.
                co_await client->urlTest(group.tag);
                if (!self) {
                    co_return;
                }
            }
        } catch (const std::exception& error) {
            failure = describeError(error);
        }
        finishURLTest(self, failure, [](StatusBarViewModel& model) { model.m_urlTestingAll = false; });
    }(this, groups);
}

// The tag is the busy mark: two different groups may be tested at once, while a second request for
// the same tag is dropped until the first ends.
void StatusBarViewModel::urlTestGroup(const QString& tag)
{
    if (!active() || m_urlTestingAll || m_urlTestingGroups.contains(tag)) {
        return;
    }
    m_urlTestingGroups.insert(tag);
    Q_EMIT urlTestsChanged();
    [](QPointer<StatusBarViewModel> self, QString tag) -> QCoro::Task<void> {
        std::optional<QString> failure;
        try {
            co_await self->m_environments.commandTarget().standaloneClient()->urlTest(tag);
        } catch (const std::exception& error) {
            failure = describeError(error);
        }
        finishURLTest(self, failure, [tag](StatusBarViewModel& model) { model.m_urlTestingGroups.remove(tag); });
    }(this, tag);
}

// Shared path for commands that need no busy mark, so two of them may overlap. If the view model
// still exists, commandFinished follows both success and failure.
void StatusBarViewModel::runEngineCommand(std::function<QCoro::Task<void>(ZovavuStandaloneCommandClient&)> command)
{
    // Asynchronous with the client's time-out: the interface never waits on the engine.
    [](QPointer<StatusBarViewModel> self, std::function<QCoro::Task<void>(ZovavuStandaloneCommandClient&)> command) -> QCoro::Task<void> {
        std::optional<QString> failure;
        try {
            const auto client = self->m_environments.commandTarget().standaloneClient();
            // The client and the command live in this coroutine's frame, so the client and the
            // tags captured by the command last until the awaited call is done.
            co_await command(*client);
        } catch (const std::exception& error) {
            failure = describeError(error);
        }
        if (self && failure) {
            self->presentError(*failure);
        }
        if (self) {
            Q_EMIT self->commandFinished();
        }
    }(this, std::move(command));
}

void StatusBarViewModel::selectOutbound(const QString& groupTag, const QString& outboundTag)
{
    // The check marks follow with the engine's next group list.
    runEngineCommand([groupTag, outboundTag](ZovavuStandaloneCommandClient& client) { return client.selectOutbound(groupTag, outboundTag); });
}

void StatusBarViewModel::closeAllConnections()
{
    runEngineCommand([](ZovavuStandaloneCommandClient& client) { return client.closeConnections(); });
}

// MARK: - Profiles

QCoro::Task<void> StatusBarViewModel::reloadProfiles()
{
    QPointer<StatusBarViewModel> self(this);
    // If run 4 is waiting for the list when run 5 starts, the counter is 5, current() turns false
    // for run 4 and it stops without publishing.
    const quint64 run = ++m_profilesReload;
    auto current = [self, run] { return self && self->m_shown && self->m_profilesReload == run; };
    if (!current()) {
        co_return;
    }
    QList<Profile> profiles;
    try {
        profiles = co_await ProfileManager::list();
    } catch (const std::exception& error) {
        if (current()) {
            // Reset rather than emptied: an empty list would make the menu claim that there are no
            // profiles, while no list leaves the submenu blank.
            self->m_profiles.reset();
            Q_EMIT self->profilesChanged();
        }
        kStatusBarViewModelLog.info(QStringLiteral("cannot list the profiles: ") + describeError(error));
        co_return;
    }
    if (!current()) {
        co_return;
    }
    std::optional<qint64> selected;
    if (!profiles.isEmpty()) {
        selected = co_await SharedPreferences::selectedProfileID.getAsync();
        const bool known = std::any_of(profiles.begin(), profiles.end(), [&](const Profile& profile) { return profile.id == selected; });
        if (!known) {
            // A stored selection that is not in the list gives way to the first profile: with 7
            // stored and profiles 2 and 5, 2 is selected and saved.
            selected = profiles.first().id;
            co_await SharedPreferences::selectedProfileID.setAsync(selected.value_or(0));
        }
        if (!current()) {
            co_return;
        }
    }
    // Only the latest run publishes, so overlapping runs never show a profile twice.
    self->m_profiles = std::move(profiles);
    self->m_selectedProfile = selected;
    Q_EMIT self->profilesChanged();
}

void StatusBarViewModel::selectProfile(qint64 id)
{
    [](QPointer<StatusBarViewModel> self, qint64 id) -> QCoro::Task<void> {
        // Stored before anything is announced, because reloadProfiles() reads the selection back
        // from the preferences.
        co_await SharedPreferences::selectedProfileID.setAsync(id);
        if (!self) {
            co_return;
        }
        // The constructor connected this signal to reloadProfiles(), so a first reload starts here
        // and the check mark need not wait for the service.
        Q_EMIT self->m_environments.selectedProfileUpdate();
        if (self->active()) {
            try {
                // active() has just returned true, which it does only with a profile, and nothing
                // suspends in between, so the pointer is not null.
                co_await self->m_environments.extensionProfile()->reloadService();
            } catch (const std::exception& error) {
                if (self) {
                    // A failed service reload does not undo the choice: the selection stays stored
                    // and the list is still read again.
                    self->presentError(describeError(error));
                }
            }
            if (!self) {
                co_return;
            }
        }
        // Awaited, unlike the reload the signal started, so commandFinished comes after this run
        // has ended.
        co_await self->reloadProfiles();
        if (self) {
            Q_EMIT self->commandFinished();
        }
    }(this, id);
}

} // namespace kelvra
