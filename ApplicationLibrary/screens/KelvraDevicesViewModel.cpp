/*
 * Turns the account store's devices into sorted, formatted rows and runs two asynchronous
 * operations: refreshing the account's details and disconnecting one device. Changes to the
 * devices, the limit or the session all come out as the single stateChanged signal, after which a
 * reader calls the getters again. appear() and disappear() bound the refresh through m_viewTask,
 * while a disconnection goes from requestDisconnect() to confirmDisconnect() and does not use that
 * token. Both coroutines check a QPointer after their await, since the object may be gone by then.
 */
#include "ApplicationLibrary/screens/KelvraDevicesViewModel.h"

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/account/KelvraInstallId.h"
#include "ApplicationLibrary/screens/KelvraSessionWatch.h"
#include "ApplicationLibrary/screens/KelvraToastText.h"
#include "Library/core/CancelledError.h"

#include <QLocale>

#include <algorithm>

namespace kelvra {

namespace {

constexpr qsizetype shortIdLength = 12;

// U+00B7 between spaces.
const QString detailsSeparator = QString::fromUtf8(" \u00B7 ");

} // namespace

KelvraDevicesViewModel::KelvraDevicesViewModel(KelvraLanguage language, KelvraAccountStore& accountStore, QObject* parent)
    : QObject(parent)
    , m_language(language)
    , m_accountStore(&accountStore)
    , m_session(new KelvraSessionWatch(accountStore, this))
    , m_toast(new KelvraToastText(this))
{
    // The token check runs first, so a refresh it starts is already under way when the screen
    // redraws. The signal follows even when the token is unchanged, because signedIn() can change
    // without it.
    connect(m_session, &KelvraSessionWatch::changed, this, [this] {
        sessionMayHaveChanged();
        Q_EMIT stateChanged();
    });
    connect(&accountStore, &KelvraAccountStore::devicesChanged, this, &KelvraDevicesViewModel::stateChanged);
    connect(&accountStore, &KelvraAccountStore::deviceLimitChanged, this, &KelvraDevicesViewModel::stateChanged);
}

KelvraDevicesViewModel::~KelvraDevicesViewModel()
{
    // Asks a refresh still in flight to stop. When its coroutine resumes, the null QPointer keeps
    // it from touching this object.
    m_viewTask.cancel();
}

KelvraDeviceLabels KelvraDevicesViewModel::labels() const
{
    return KelvraDeviceLabels(m_language, m_accountStore ? m_accountStore->deviceLimit() : 0);
}

bool KelvraDevicesViewModel::signedIn() const
{
    return m_session->signedIn();
}

std::optional<QString> KelvraDevicesViewModel::sessionToken() const
{
    // A destroyed store and a missing session both give nullopt, so signing out also differs from
    // a remembered token.
    if (!m_accountStore || !m_accountStore->session()) {
        return std::nullopt;
    }
    return m_accountStore->session()->token;
}

KelvraDevicesViewModel::Counts KelvraDevicesViewModel::counts(qint64 deviceCount, qint64 deviceLimit)
{
    // With a limit of 3, five devices give {3, 0, 3} and two give {2, 1, 3}: occupied stops at the
    // limit and available stops at zero.
    return {qMin(deviceCount, deviceLimit), qMax<qint64>(deviceLimit - deviceCount, 0), deviceLimit};
}

KelvraDevicesViewModel::Counts KelvraDevicesViewModel::counts() const
{
    if (!m_accountStore) {
        return {};
    }
    return counts(m_accountStore->devices().size(), m_accountStore->deviceLimit());
}

bool KelvraDevicesViewModel::deviceOrder(const KelvraAccountDevice& a, const KelvraAccountDevice& b,
                                         const QString& currentInstallId)
{
    const bool aCurrent = a.installId == currentInstallId;
    const bool bCurrent = b.installId == currentInstallId;
    if (aCurrent != bCurrent) {
        return aCurrent;
    }
    // A device never seen counts as seen in the most distant past.
    if (!a.lastSeenAt) {
        return false;
    }
    // The comparison must be strict for std::stable_sort: equal times, or two devices never seen,
    // give false both ways and so count as a tie.
    return !b.lastSeenAt || *a.lastSeenAt > *b.lastSeenAt;
}

QList<KelvraAccountDevice> KelvraDevicesViewModel::sortedDevices(QList<KelvraAccountDevice> devices,
                                                                 const QString& currentInstallId)
{
    // The list came in by value, so sorting rearranges this copy and not the caller's list.
    std::stable_sort(devices.begin(), devices.end(), [&](const KelvraAccountDevice& a, const KelvraAccountDevice& b) {
        return deviceOrder(a, b, currentInstallId);
    });
    return devices;
}

QList<KelvraAccountDevice> KelvraDevicesViewModel::sortedDevices() const
{
    if (!m_accountStore) {
        return {};
    }
    return sortedDevices(m_accountStore->devices(), KelvraInstallId::value());
}

bool KelvraDevicesViewModel::isCurrent(const KelvraAccountDevice& device) const
{
    return device.installId == KelvraInstallId::value();
}

QString KelvraDevicesViewModel::rowTitle(const KelvraAccountDevice& device)
{
    // left() returns the whole id when it is shorter than the limit.
    return device.deviceName.isEmpty() ? device.installId.left(shortIdLength) : device.deviceName;
}

QString KelvraDevicesViewModel::formatDate(const QDateTime& moment, KelvraLanguage language)
{
    const QDateTime local = moment.toLocalTime();
    if (language == KelvraLanguage::ru) {
        return QLocale(QStringLiteral("ru_RU")).toString(local, QStringLiteral("dd.MM.yyyy HH:mm"));
    }
    // Both locales are fixed, so the system's locale does not alter the text; its time zone still
    // does, through toLocalTime().
    return QLocale::c().toString(local, QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString KelvraDevicesViewModel::detailsLine(const KelvraAccountDevice& device, KelvraLanguage language)
{
    const KelvraDeviceLabels labels(language);
    QStringList parts;
    if (!device.appVersion.isEmpty()) {
        parts.append(labels.version + QLatin1Char(' ') + device.appVersion);
    }
    if (device.lastSeenAt) {
        parts.append(labels.lastActive + QStringLiteral(": ") + formatDate(*device.lastSeenAt, language));
    }
    return parts.join(detailsSeparator);
}

QCoro::Task<void> KelvraDevicesViewModel::loadDevices(CancellationToken cancellation)
{
    if (!signedIn() || m_loading) {
        co_return;
    }
    QPointer<KelvraDevicesViewModel> self(this);
    // Set before the first suspension, so a call made while this one waits returns at the check
    // above.
    m_loading = true;
    m_loadFailed = false;
    Q_EMIT stateChanged();

    std::exception_ptr failure;
    try {
        co_await m_accountStore->refreshAccountDetails(cancellation);
    } catch (...) {
        // The exception is only stored here, because members may be touched only after the check
        // that the object still exists.
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // Leaving the screen or a change of account is no failure to report.
    if (failure && !isCancellation(failure)) {
        m_loadFailed = true;
    }
    m_loading = false;
    Q_EMIT stateChanged();
}

void KelvraDevicesViewModel::appear()
{
    m_shown = true;
    m_viewTaskToken = sessionToken();
    // The earlier refresh is cancelled before its token is replaced; the new load needs a token
    // that is not already cancelled.
    m_viewTask.cancel();
    m_viewTask = CancellationToken();
    loadDevices(m_viewTask);
}

void KelvraDevicesViewModel::disappear()
{
    m_shown = false;
    m_viewTask.cancel();
}

void KelvraDevicesViewModel::sessionMayHaveChanged()
{
    // A change while hidden starts nothing: the next appear() reads the token afresh. An equal
    // token means the same session, so its refresh is left running.
    if (!m_shown || sessionToken() == m_viewTaskToken) {
        return;
    }
    // The view's task follows the session's token: a new sign-in lists the new account.
    appear();
}

void KelvraDevicesViewModel::requestDisconnect(const KelvraAccountDevice& device)
{
    m_deviceToDisconnect = device;
    Q_EMIT stateChanged();
}

void KelvraDevicesViewModel::dismissDisconnect()
{
    if (m_deviceToDisconnect) {
        m_deviceToDisconnect.reset();
        Q_EMIT stateChanged();
    }
}

void KelvraDevicesViewModel::confirmDisconnect()
{
    if (!m_deviceToDisconnect) {
        return;
    }
    // Copied first, because reset() destroys the device that holds the id.
    const QString installId = m_deviceToDisconnect->installId;
    m_deviceToDisconnect.reset();
    Q_EMIT stateChanged();
    disconnectDevice(installId);
}

// The id is taken by value so that it lives in the coroutine's frame: the caller's local string is
// gone once the caller returns at the first suspension.
QCoro::Task<void> KelvraDevicesViewModel::disconnectDevice(QString installId)
{
    if (!m_accountStore) {
        co_return;
    }
    QPointer<KelvraDevicesViewModel> self(this);
    std::exception_ptr failure;
    try {
        co_await m_accountStore->disconnectDevice(installId);
    } catch (...) {
        failure = std::current_exception();
    }
    // On success the store's new device list redraws the screen.
    if (self && failure && !isCancellation(failure)) {
        m_toast->setValue(labels().disconnectFailed);
    }
}

} // namespace kelvra
