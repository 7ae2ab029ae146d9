#pragma once
// What the tray's menu shows and does, apart from the menu: the connect switch and its
// connect or stop, the engine's selectable groups with their URL tests and outbound choice,
// the engine profiles with the selected one, and the region line. Every flow runs here;
// the menus show the state and forward the user's choices. Main thread only.

#include "Library/engine/ZovavuOutboundGroup.h"
#include "Library/storage/Profile.h"
#include "Library/tunnel/TunnelStatus.h"
#include "MacLibrary/StatusBarEnvironment.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace kelvra {

class ExtensionEnvironments;
class ExtensionProfile;
class RunningProfileStatus;
class ZovavuStandaloneCommandClient;

class StatusBarViewModel : public QObject {
    Q_OBJECT

public:
    // The connect switch as it shows: `on` empty while the profile loads (the switch keeps
    // its position); not enabled while a connect or stop it started runs (`busy`), which takes
    // no second flip.
    struct Switch {
        bool enabled = true;
        std::optional<bool> on = false;
        QString title;
        bool busy = false;
        bool operator==(const Switch&) const = default;
    };

    StatusBarViewModel(ExtensionEnvironments& environments, StatusBarEnvironment environment, QObject* parent = nullptr);

    const StatusBarEnvironment& environment() const { return m_environment; }
    // Whether the tray item and its menu show: only a shown menu lists profiles, and hiding
    // forgets the groups and the tests under way.
    void setShown(bool shown);

    // The connect switch for a tunnel status: enabled, on.
    static std::pair<bool, bool> switchState(TunnelStatus status);
    Switch connectSwitch() const;
    QCoro::Task<void> toggleConnection(bool on);

    // A tunnel that is up or on its way up or down: the groups show.
    bool active() const;
    const QList<ZovavuOutboundGroup>& groups() const { return m_groups; }
    QList<ZovavuOutboundGroup> selectableGroups() const;
    void applyGroups(const std::optional<QList<ZovavuOutboundGroup>>& groups);
    void updateGroupsAvailability();
    bool isURLTestingAll() const { return m_urlTestingAll; }
    QSet<QString> urlTestingGroups() const { return m_urlTestingGroups; }
    void urlTestAllGroups();
    void urlTestGroup(const QString& tag);
    void selectOutbound(const QString& groupTag, const QString& outboundTag);
    void closeAllConnections();

    // The engine profiles; empty when they cannot be listed.
    const std::optional<QList<Profile>>& profiles() const { return m_profiles; }
    std::optional<qint64> selectedProfile() const { return m_selectedProfile; }
    QCoro::Task<void> reloadProfiles();
    void selectProfile(qint64 id);

    // The menu opens: the region line is read again, and the profile is loaded if it is not
    // yet, for the switch.
    void menuWillOpen();
    // The region line's text.
    QString regionLine() const;
    void openApp() const;
    void quit() const;

Q_SIGNALS:
    void switchChanged();
    // A flow put the switch in a position of its own.
    void switchMoved(bool on);
    // The tunnel's profile or status changed.
    void tunnelChanged();
    // What the region line says may have changed.
    void regionLineChanged();
    void groupsChanged();
    void availabilityChanged();
    void urlTestsChanged();
    void profilesChanged();
    // A run of one of the asynchronous commands ended (tests wait on it).
    void commandFinished();

private:
    // Runs one engine command; its failure ends in the alert.
    void runEngineCommand(std::function<QCoro::Task<void>(ZovavuStandaloneCommandClient&)> command);
    void presentError(const QString& description);
    // A URL test ended: its failure alerted, then its rows released.
    static void finishURLTest(
        const QPointer<StatusBarViewModel>& self, const std::optional<QString>& failure, const std::function<void(StatusBarViewModel&)>& release);

    ExtensionEnvironments& m_environments;
    StatusBarEnvironment m_environment;
    RunningProfileStatus* m_running;
    bool m_shown = false;
    // A connect or stop the switch started is running; the switch waits for it.
    bool m_switchBusy = false;
    QList<ZovavuOutboundGroup> m_groups;
    bool m_urlTestingAll = false;
    QSet<QString> m_urlTestingGroups;
    std::optional<QList<Profile>> m_profiles;
    std::optional<qint64> m_selectedProfile;
    // Only the latest profile reload publishes its list.
    quint64 m_profilesReload = 0;
};

} // namespace kelvra
