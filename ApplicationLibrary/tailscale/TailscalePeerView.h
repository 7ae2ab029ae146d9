#pragma once
// The page of one device of a Tailscale endpoint: "Network" (this machine: the tailnet's
// name and "Log out"), "Tailscale Addresses" (MagicDNS name, host name, each address, every
// value with a copy button), "Ping" (another online device with an address) and "Details"
// (key expiry, OS, last seen, exit-node role, sharing, SSH). It shows the value it was
// given; a running ping stops when the page is hidden.

#include "ApplicationLibrary/tailscale/TailscaleStatusRecords.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QAbstractButton;

namespace kelvra {

class CommandTarget;

class TailscalePingViewModel;
class TailscaleSSHLauncher;
class TailscaleSSHPeerStore;

class TailscalePeerView : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds copiedMarkDuration { 2 };
    // Runs `reset` after `delay` unless `context` is gone; tests give their own clock.
    using Schedule = std::function<void(std::chrono::milliseconds delay, QObject* context, std::function<void()> reset)>;

    TailscalePeerView(TailscalePeerData peer, QString endpointTag, bool isSelf, QString networkName, bool canLogout,
        std::function<void()> onLogout, TailscaleSSHPeerStore* peerStore, const CommandTarget* target = nullptr, QWidget* parent = nullptr);

    TailscalePingViewModel* pingModel() const { return m_ping; }
    const std::optional<QString>& copiedAddress() const { return m_copiedAddress; }
    void setSchedule(Schedule schedule) { m_schedule = std::move(schedule); }
    // `now` in seconds since 1970 for the relative times; the current time when unset.
    static std::function<qint64()>& clock();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* copyableRow(const QString& value, const QString& label);
    QWidget* detailRow(const QString& title, const QString& symbol, const QString& value, std::optional<QColor> color);
    QList<QWidget*> detailRows();
    void copy(const QString& value);
    void syncCopyButtons();

    TailscalePeerData m_peer;
    QString m_endpointTag;
    bool m_isSelf;
    TailscalePingViewModel* m_ping;
    TailscaleSSHLauncher* m_launcher;
    std::optional<QString> m_copiedAddress;
    QList<std::pair<QString, QPointer<QAbstractButton>>> m_copyButtons;
    Schedule m_schedule;
};

} // namespace kelvra
