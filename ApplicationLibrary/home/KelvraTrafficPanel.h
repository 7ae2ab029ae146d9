#pragma once
// Download and upload speed with their totals, from the engine's status stream. Only a
// connected tunnel whose engine runs shows figures; otherwise both columns read zero.

#include "Library/tunnel/TunnelStatus.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace kelvra {

class CommandClient;
class KelvraTextLabel;
struct ZovavuStatusMessage;

class KelvraTrafficPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int padding = 12;
    static constexpr int columnSpacing = 12;
    static constexpr qreal cornerRadius = 20;

    KelvraTrafficPanel(CommandClient* commandClient, bool connected, TunnelStatus serviceStatus, QWidget* parent = nullptr);

    void update(bool connected, TunnelStatus serviceStatus);
    bool connected() const { return m_connected; }

    // The status the panel shows: the client's while connected and the client streams.
    std::optional<ZovavuStatusMessage> shownStatus() const;
    QColor accent() const;

    KelvraTextLabel* downloadSpeed() const { return m_downloadSpeed; }
    KelvraTextLabel* uploadSpeed() const { return m_uploadSpeed; }
    KelvraTextLabel* downloadTotal() const { return m_downloadTotal; }
    KelvraTextLabel* uploadTotal() const { return m_uploadTotal; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* column(const QString& title, const QColor& color, KelvraTextLabel*& speed, KelvraTextLabel*& total);
    void refresh();

    QPointer<CommandClient> m_client;
    bool m_connected;
    TunnelStatus m_serviceStatus;
    KelvraTextLabel* m_downloadSpeed = nullptr;
    KelvraTextLabel* m_downloadTotal = nullptr;
    KelvraTextLabel* m_uploadSpeed = nullptr;
    KelvraTextLabel* m_uploadTotal = nullptr;
};

} // namespace kelvra
