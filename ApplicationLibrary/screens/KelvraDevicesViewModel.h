#pragma once
// The state of the devices screen: whether the account's details are being refreshed and
// whether the last refresh failed, the device whose disconnection awaits confirmation and
// the toast; everything else is read from the account store when the screen draws. The
// screen itself stores nothing. Main thread.

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/account/KelvraAccountDevice.h"
#include "ApplicationLibrary/localization/KelvraLanguage.h"
#include "ApplicationLibrary/screens/KelvraDeviceLabels.h"
#include "Library/core/CancellationToken.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace kelvra {

class KelvraSessionWatch;
class KelvraToastText;

class KelvraDevicesViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY stateChanged)

public:
    struct Counts {
        qint64 occupied = 0;
        qint64 available = 0;
        qint64 limit = 0;

        bool operator==(const Counts&) const = default;
    };

    KelvraDevicesViewModel(KelvraLanguage language, KelvraAccountStore& accountStore, QObject* parent = nullptr);
    ~KelvraDevicesViewModel() override;

    KelvraLanguage language() const { return m_language; }
    KelvraAccountStore* accountStore() const { return m_accountStore; }
    KelvraDeviceLabels labels() const;
    bool loading() const { return m_loading; }
    bool loadFailed() const { return m_loadFailed; }
    const std::optional<KelvraAccountDevice>& deviceToDisconnect() const { return m_deviceToDisconnect; }
    KelvraToastText* toast() const { return m_toast; }

    // A stored session that is still valid: the list shows; otherwise the sign-in prompt.
    bool signedIn() const;
    Counts counts() const;
    // This installation first, then the others from the most recently seen; devices never
    // seen come last; ties keep the service's order.
    QList<KelvraAccountDevice> sortedDevices() const;
    bool isCurrent(const KelvraAccountDevice& device) const;

    // Refreshes the account's details unless signed out or a refresh already runs (a second
    // one is dropped, not queued).
    QCoro::Task<void> loadDevices(CancellationToken cancellation = {});

    // The screen was shown or left: while shown, a refresh runs now and at every change of
    // the session's token; leaving cancels the running one.
    void appear();
    void disappear();

    void requestDisconnect(const KelvraAccountDevice& device);
    void dismissDisconnect();
    // Closes the confirmation at once, then removes the device; a failure shows as a toast.
    void confirmDisconnect();

    static bool deviceOrder(const KelvraAccountDevice& a, const KelvraAccountDevice& b, const QString& currentInstallId);
    static QList<KelvraAccountDevice> sortedDevices(QList<KelvraAccountDevice> devices, const QString& currentInstallId);
    static Counts counts(qint64 deviceCount, qint64 deviceLimit);
    // The row's title: the device name, else the first 12 characters of its installation id.
    static QString rowTitle(const KelvraAccountDevice& device);
    // "Version 1.24.0 · Last active: 2025-03-05 14:07", either part alone, or empty.
    static QString detailsLine(const KelvraAccountDevice& device, KelvraLanguage language);
    // Local time, 24-hour clock: "05.03.2025 14:07" for Russian, "2025-03-05 14:07" otherwise.
    static QString formatDate(const QDateTime& moment, KelvraLanguage language);

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<void> disconnectDevice(QString installId);
    void sessionMayHaveChanged();
    std::optional<QString> sessionToken() const;

    KelvraLanguage m_language;
    QPointer<KelvraAccountStore> m_accountStore;
    KelvraSessionWatch* m_session;
    KelvraToastText* m_toast;
    bool m_loading = false;
    bool m_loadFailed = false;
    std::optional<KelvraAccountDevice> m_deviceToDisconnect;
    bool m_shown = false;
    std::optional<QString> m_viewTaskToken;
    CancellationToken m_viewTask;
};

} // namespace kelvra
