#pragma once
// The tunnel state the engine screens share for one run: the loaded extension profile,
// the engine they control (this device's or a remote server's), the shared command client, the engine-profile list's emptiness and a few pending values
// that pass between pages. The scene makes one and hands it to every window.

#include "Library/core/AlertState.h"
#include "Library/storage/CrashReportManager.h"
#include "Library/storage/OOMReportManager.h"
#include "Library/storage/RemoteServer.h"
#include "Library/tunnel/CommandClient.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/ImportRemoteProfileRequest.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>

namespace kelvra {

class ExtensionEnvironments : public QObject {
    Q_OBJECT
    Q_PROPERTY(kelvra::ExtensionProfile* extensionProfile READ extensionProfile NOTIFY extensionProfileChanged)
    Q_PROPERTY(bool extensionProfileLoading READ extensionProfileLoading NOTIFY extensionProfileLoadingChanged)
    Q_PROPERTY(kelvra::CommandClient* commandClient READ commandClient CONSTANT)
    Q_PROPERTY(bool profileListEmpty READ profileListEmpty NOTIFY profileListEmptyChanged)
    Q_PROPERTY(QString connectionSearchText READ connectionSearchText WRITE setConnectionSearchText NOTIFY connectionSearchTextChanged)
    Q_PROPERTY(QString logSearchText READ logSearchText WRITE setLogSearchText NOTIFY logSearchTextChanged)
    Q_PROPERTY(int toolsBadgeCount READ toolsBadgeCount WRITE setToolsBadgeCount NOTIFY toolsBadgeCountChanged)

public:
    // The report managers read the engine's report root (ReportArchive::reportRoot()).
    explicit ExtensionEnvironments(QObject* parent = nullptr);

    CrashReportManager* crashReportManager() const { return m_crashReportManager; }
    OOMReportManager* oomReportManager() const { return m_oomReportManager; }
    // The manager of `type`'s reports.
    ReportManager* reportManager(ReportType type) const;

    ExtensionProfile* extensionProfile() const { return m_profile; }
    bool extensionProfileLoading() const { return m_loading; }
    CommandClient* commandClient() const { return m_commandClient; }
    // The engine these screens control; the command clients made for them follow it.
    const CommandTarget& commandTarget() const { return *m_commandTarget; }
    bool profileListEmpty() const { return m_profileListEmpty; }
    // The dashboard tells what its own listing found.
    void setProfileListEmpty(bool empty);

    // Loads the installed profile and the engine-profile list again; afterwards
    // extensionProfile() is current. Failures are logged: a failed load leaves no
    // profile, a failed listing keeps the emptiness known before.
    QCoro::Task<void> reload();
    // Connects the shared command client; harmless when it is connected.
    void connectCommandClient();

    // The remote server these screens control; none for this device (where a run starts).
    // Selecting retargets commandTarget() and every client following it, and connects the
    // shared command client to the chosen engine.
    const std::optional<RemoteServer>& currentRemoteServer() const { return m_commandTarget->remoteServer(); }
    void selectRemoteServer(const RemoteServer& server);
    void selectLocalDevice();

    const std::optional<ImportRemoteProfileRequest>& pendingImportRemoteProfile() const { return m_pendingImport; }
    void setPendingImportRemoteProfile(std::optional<ImportRemoteProfileRequest> request);
    const std::optional<AlertState>& alert() const { return m_alert; }
    void setAlert(std::optional<AlertState> alert);
    QString connectionSearchText() const { return m_connectionSearchText; }
    void setConnectionSearchText(const QString& text);
    QString logSearchText() const { return m_logSearchText; }
    void setLogSearchText(const QString& text);
    int toolsBadgeCount() const { return m_toolsBadgeCount; }
    void setToolsBadgeCount(int count);

Q_SIGNALS:
    void extensionProfileChanged();
    void extensionProfileLoadingChanged();
    void profileListEmptyChanged();
    void pendingImportRemoteProfileChanged();
    void alertChanged();
    void connectionSearchTextChanged();
    void logSearchTextChanged();
    void toolsBadgeCountChanged();
    void currentRemoteServerChanged();
    // Something changed the engine-profile list.
    void profileUpdate();
    // Something changed the selected engine profile.
    void selectedProfileUpdate();
    // The application's Settings command.
    void openSettings();
    // A report manager's list changed (after a reload, a delete or a report marked read).
    void reportsChanged();

private:
    QPointer<ExtensionProfile> m_profile;
    bool m_loading = false;
    CommandTarget* m_commandTarget;
    CommandClient* m_commandClient;
    CrashReportManager* m_crashReportManager;
    OOMReportManager* m_oomReportManager;
    bool m_profileListEmpty = false;
    std::optional<ImportRemoteProfileRequest> m_pendingImport;
    std::optional<AlertState> m_alert;
    QString m_connectionSearchText;
    QString m_logSearchText;
    int m_toolsBadgeCount = 0;
    quint64 m_reloadGeneration = 0;
};

} // namespace kelvra
