/*
 * Loads the profile state, switches the controlled engine and keeps the values pages share,
 * announcing changes by signals. reload suspends while it reads, and a generation number lets only
 * the newest call publish its result. The select methods go through the shared CommandTarget,
 * whose return value decides whether anything follows. Both report managers feed a single badge
 * count.
 */
#include "Library/tunnel/ExtensionEnvironments.h"

#include "Library/core/Error.h"
#include "Library/core/SystemLog.h"
#include "Library/storage/ProfileManager.h"
#include "Library/storage/ReportArchive.h"

#include <QPointer>

namespace kelvra {
namespace {
const SystemLog kExtensionEnvironmentsLog("ExtensionEnvironments");
}

// Members are built in the order the header declares them, so m_commandTarget has to stay declared
// before m_commandClient, which is given it here.
ExtensionEnvironments::ExtensionEnvironments(QObject* parent)
    : QObject(parent)
    , m_commandTarget(new CommandTarget(this))
    , m_commandClient(new CommandClient({ CommandClient::ConnectionType::status, CommandClient::ConnectionType::groups,
                                            CommandClient::ConnectionType::log, CommandClient::ConnectionType::clashMode },
          3000, m_commandTarget, this))
    , m_crashReportManager(new CrashReportManager(ReportArchive::reportRoot(), this))
    , m_oomReportManager(new OOMReportManager(ReportArchive::reportRoot(), this))
{
    // A change in either manager recomputes the whole sum, so 2 unread crash reports and 3 unread
    // memory reports show as 5.
    for (const ReportType type : { ReportType::crash, ReportType::oom }) {
        QObject::connect(reportManager(type), &ReportManager::reportsChanged, this, [this] {
            // The tools page's badge: the reports nobody has opened yet.
            setToolsBadgeCount(m_crashReportManager->unreadCount() + m_oomReportManager->unreadCount());
            Q_EMIT reportsChanged();
        });
    }
}

ReportManager* ExtensionEnvironments::reportManager(ReportType type) const
{
    if (type == ReportType::crash) {
        return m_crashReportManager;
    }
    return m_oomReportManager;
}

QCoro::Task<void> ExtensionEnvironments::reload()
{
    // Each call takes the next number. If a second reload starts while the first waits, the first
    // holds 1, finds 2 on waking and leaves without publishing.
    const quint64 generation = ++m_reloadGeneration;
    if (!m_loading) {
        m_loading = true;
        Q_EMIT extensionProfileLoadingChanged();
    }
    ExtensionProfile* profile = nullptr;
    bool empty = m_profileListEmpty;
    // The environments may go while the profile list is read (a window closed, the program quits).
    const QPointer<ExtensionEnvironments> self(this);
    // Both reads share one try: when the profile fails to load, the list is not read either, and
    // empty keeps the value taken above.
    try {
        profile = co_await ExtensionProfile::load();
        empty = (co_await ProfileManager::list()).isEmpty();
    } catch (const std::exception& error) {
        kExtensionEnvironmentsLog.warning(QStringLiteral("reload failed: %1").arg(describeError(error)));
    }
    // Has to come before the generation check, which already reads a member of this object.
    if (!self) {
        co_return;
    }
    if (generation != m_reloadGeneration) {
        co_return; // a newer reload owns the result
    }
    if (m_profile != profile) {
        m_profile = profile;
        Q_EMIT extensionProfileChanged();
    }
    if (m_profileListEmpty != empty) {
        m_profileListEmpty = empty;
        Q_EMIT profileListEmptyChanged();
    }
    // Turned off last, so whoever hears that loading ended finds the new profile and emptiness in
    // place. A superseded call never gets here, which leaves the flag on until the newest one
    // finishes.
    m_loading = false;
    Q_EMIT extensionProfileLoadingChanged();
}

void ExtensionEnvironments::setProfileListEmpty(bool empty)
{
    if (m_profileListEmpty != empty) {
        m_profileListEmpty = empty;
        Q_EMIT profileListEmptyChanged();
    }
}

void ExtensionEnvironments::connectCommandClient() { m_commandClient->connect(); }

void ExtensionEnvironments::selectRemoteServer(const RemoteServer& server)
{
    // Choosing the server already controlled stops here, with no connect and no signal.
    if (!m_commandTarget->setRemoteServer(server)) {
        return;
    }
    // Comes after the target has changed, since the client asks the target which engine to reach.
    m_commandClient->connect();
    Q_EMIT currentRemoteServerChanged();
}

void ExtensionEnvironments::selectLocalDevice()
{
    if (!m_commandTarget->setRemoteServer(std::nullopt)) {
        return;
    }
    Q_EMIT currentRemoteServerChanged();
}

void ExtensionEnvironments::setPendingImportRemoteProfile(std::optional<ImportRemoteProfileRequest> request)
{
    if (m_pendingImport != request) {
        m_pendingImport = std::move(request);
        Q_EMIT pendingImportRemoteProfileChanged();
    }
}

// Unlike the other setters it does not compare, so each call is announced, even one that sets the
// same alert again.
void ExtensionEnvironments::setAlert(std::optional<AlertState> alert)
{
    m_alert = std::move(alert);
    Q_EMIT alertChanged();
}

void ExtensionEnvironments::setConnectionSearchText(const QString& text)
{
    if (m_connectionSearchText != text) {
        m_connectionSearchText = text;
        Q_EMIT connectionSearchTextChanged();
    }
}

void ExtensionEnvironments::setLogSearchText(const QString& text)
{
    if (m_logSearchText != text) {
        m_logSearchText = text;
        Q_EMIT logSearchTextChanged();
    }
}

void ExtensionEnvironments::setToolsBadgeCount(int count)
{
    if (m_toolsBadgeCount != count) {
        m_toolsBadgeCount = count;
        Q_EMIT toolsBadgeCountChanged();
    }
}

} // namespace kelvra
