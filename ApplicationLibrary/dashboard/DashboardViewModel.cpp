/*
 * Loads the profiles and the selection for the dashboard page and publishes them through setters
 * that signal only on a real change. A reload checks the host, lists the profiles, then reads the
 * stored selection; a missing host, a failed listing or an empty list ends it early with loading
 * cleared. The coroutines keep a QPointer to the model and test it before they touch members after
 * a suspension, because the model may be deleted meanwhile. Bindings and installation callbacks
 * carry the same guard, so they may outlive the model.
 */
#include "ApplicationLibrary/dashboard/DashboardViewModel.h"

#include "ApplicationLibrary/dashboard/DashboardWords.h"
#include "Library/core/Error.h"
#include "Library/core/SystemLog.h"
#include "Library/core/Variant.h"
#include "Library/storage/ProfileManager.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/SystemExtension.h"
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"

#include <algorithm>

namespace kelvra {

namespace {

const SystemLog& logger()
{
    static const SystemLog log("DashboardViewModel");
    return log;
}

} // namespace

DashboardViewModel::Environment DashboardViewModel::Environment::standard()
{
    // The call is wrapped in a lambda so that a new listing starts each time listProfiles is
    // called.
    return { [] { return ProfileManager::list(); } };
}

DashboardViewModel::DashboardViewModel(Environment environment, QObject* parent)
    : BaseViewModel(parent), m_environment(std::move(environment))
{
    setLoading(true);
}

void DashboardViewModel::setSelectedProfileID(qint64 id)
{
    if (m_selectedProfileID != id) {
        m_selectedProfileID = id;
        Q_EMIT selectedProfileIDChanged();
    }
}

void DashboardViewModel::setSystemProxyEnabled(bool enabled)
{
    if (m_systemProxyEnabled != enabled) {
        m_systemProxyEnabled = enabled;
        Q_EMIT systemProxyEnabledChanged();
    }
}

QCoro::Task<void> DashboardViewModel::takeSelectedProfile()
{
    QPointer<DashboardViewModel> self(this);
    const qint64 id = co_await SharedPreferences::selectedProfileID.getAsync();
    if (!self) {
        co_return;
    }
    setSelectedProfileID(id);
    // Sent even when the id is unchanged, unlike selectedProfileIDChanged, so a listener learns
    // that the read has ended.
    Q_EMIT selectedProfileTaken();
}

std::function<QCoro::Task<void>()> DashboardViewModel::reloadAfterHostInstall()
{
    // The captures live in the returned function object, not in the coroutine's frame, so the
    // caller must keep that object alive until the task ends.
    return [self = QPointer<DashboardViewModel>(this)]() -> QCoro::Task<void> {
        if (self) {
            co_await self->reload();
        }
    };
}

std::function<QCoro::Task<void>()> DashboardViewModel::reloadAfterProfileInstall(ExtensionEnvironments& environments)
{
    // Each object is tested on its own: if the model is gone, the tunnel state is still reloaded,
    // and the other way round.
    return [self = QPointer<DashboardViewModel>(this), environments = QPointer<ExtensionEnvironments>(&environments)]() -> QCoro::Task<void> {
        if (environments) {
            co_await environments->reload();
        }
        if (self) {
            co_await self->reload();
        }
    };
}

QCoro::Task<void> DashboardViewModel::reload()
{
    QPointer<DashboardViewModel> self(this);
    if (Variant::useSystemExtension) {
        const bool installed = co_await SystemExtension::isInstalled();
        if (!self) {
            co_return;
        }
        setSystemExtensionInstalled(installed);
        // Without the host nothing further is read: the list and the selection keep their earlier
        // values.
        if (!installed) {
            setLoading(false);
            co_return;
        }
    }
    if (Variant::screenshotMode) {
        publishSamples();
        co_return;
    }
    QList<Profile> profiles;
    try {
        profiles = co_await m_environment.listProfiles();
    } catch (...) {
        // The alert and the loading flag belong to the model, so a failure that arrives after its
        // deletion is dropped.
        if (self) {
            presentError(std::current_exception(), DashboardWords::loadProfileList);
            setLoading(false);
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    QList<ProfilePreview> previews;
    for (const Profile& profile : profiles) {
        previews.append(ProfilePreview(profile));
    }
    setProfileList(std::move(previews));
    if (m_profileList.isEmpty()) {
        // An empty list leaves both the selection and the stored preference untouched, since there
        // is no first entry to fall back to.
        tellListEmpty();
        setLoading(false);
        co_return;
    }
    const qint64 stored = co_await SharedPreferences::selectedProfileID.getAsync();
    if (!self) {
        co_return;
    }
    setSelectedProfileID(stored);
    const bool known = std::any_of(m_profileList.cbegin(), m_profileList.cend(), [&](const ProfilePreview& p) { return p.id == stored; });
    // With profiles 3 and 5 and a stored id of 9, the selection is set to 9, then to 3, and 3 is
    // stored. A stored 5 is kept and nothing is written.
    if (!known) {
        const qint64 first = m_profileList.first().id;
        setSelectedProfileID(first);
        co_await SharedPreferences::selectedProfileID.setAsync(first);
        if (!self) {
            co_return;
        }
    }
    tellListEmpty();
    setLoading(false);
}

QCoro::Task<void> DashboardViewModel::reloadSystemProxy()
{
    QPointer<DashboardViewModel> self(this);
    // The shared pointer stays in this coroutine's frame, which keeps the client alive across the
    // await.
    const std::shared_ptr<ZovavuStandaloneCommandClient> client = ZovavuNewStandaloneCommandClient();
    if (!client) {
        // No running host: the same as a failed read.
        logger().debug(QStringLiteral("reloadSystemProxy: no running engine"));
        co_return;
    }
    try {
        const ZovavuSystemProxyStatus status = co_await client->getSystemProxyStatus();
        if (!self) {
            co_return;
        }
        setSystemProxyAvailable(status.available);
        setSystemProxyEnabled(status.enabled);
    } catch (...) {
        // This path touches no member, so it needs no test of `self`; the proxy values stay as
        // they were.
        logger().debug(QStringLiteral("reloadSystemProxy: ") + describeError(std::current_exception()));
    }
}

void DashboardViewModel::setProfileList(QList<ProfilePreview> list)
{
    // The comparison keeps a binding that writes back an equal list from setting off another
    // change signal.
    if (m_profileList != list) {
        m_profileList = std::move(list);
        Q_EMIT profileListChanged();
    }
}

namespace {

// A binding's change watch: `signal` of the model while it lives.
auto watch(QPointer<DashboardViewModel> self, void (DashboardViewModel::*signal)())
{
    return [self, signal](QObject* context, std::function<void()> changed) {
        // Once the model is deleted there is nothing to connect to, and the caller gets an invalid
        // Connection.
        return self ? QObject::connect(self, signal, context, std::move(changed)) : QMetaObject::Connection();
    };
}

} // namespace

KelvraBinding<QList<ProfilePreview>> DashboardViewModel::profileListBinding()
{
    QPointer<DashboardViewModel> self(this);
    return KelvraBinding<QList<ProfilePreview>>(
        [self] { return self ? self->profileList() : QList<ProfilePreview>(); },
        [self](const QList<ProfilePreview>& list) {
            if (self) {
                self->setProfileList(list);
            }
        },
        watch(self, &DashboardViewModel::profileListChanged));
}

KelvraBinding<qint64> DashboardViewModel::selectedProfileIDBinding(std::function<void(qint64)> switchProfile)
{
    QPointer<DashboardViewModel> self(this);
    return KelvraBinding<qint64>(
        [self] { return self ? self->selectedProfileID() : 0; },
        [self, switchProfile = std::move(switchProfile)](const qint64& id) {
            if (self) {
                self->setSelectedProfileID(id);
            }
            // Runs even when the id equals the current selection or the model is gone; only the
            // setter above filters repeats.
            if (switchProfile) {
                switchProfile(id);
            }
        },
        watch(self, &DashboardViewModel::selectedProfileIDChanged));
}

void DashboardViewModel::setSystemProxyAvailable(bool available)
{
    if (m_systemProxyAvailable != available) {
        m_systemProxyAvailable = available;
        Q_EMIT systemProxyAvailableChanged();
    }
}

void DashboardViewModel::setSystemExtensionInstalled(bool installed)
{
    // The flag starts as true, so a first check signals only when the host is missing.
    if (m_systemExtensionInstalled != installed) {
        m_systemExtensionInstalled = installed;
        Q_EMIT systemExtensionInstalledChanged();
    }
}

void DashboardViewModel::tellListEmpty()
{
    // Null until setEnvironments() is called and again once that object is deleted.
    // setEnvironments() itself reports nothing, so a newly set object hears of the list at the
    // next load.
    if (m_environments) {
        m_environments->setProfileListEmpty(m_profileList.isEmpty());
    }
}

// Fills the page with two fixed profiles, ids 0 and 1, and selects the local one, without reading
// the profile store or the stored selection.
void DashboardViewModel::publishSamples()
{
    Profile local;
    local.id = 0;
    local.name = QStringLiteral("profile local");
    Profile remote;
    remote.id = 1;
    remote.name = QStringLiteral("profile remote");
    remote.type = ProfileType::remote;
    remote.lastUpdated = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    setProfileList({ ProfilePreview(local), ProfilePreview(remote) });
    setSystemProxyAvailable(true);
    setSystemProxyEnabled(true);
    setSelectedProfileID(0);
    tellListEmpty();
    setLoading(false);
}

} // namespace kelvra
