#pragma once
// The tray's own status stream from the engine, for the speed beside the icon: it runs only
// while a speed mode is chosen and the tunnel is connected, on a private local client (the
// shared client's subscribers must not see the tray's log limit), and publishes each status;
// otherwise it publishes none.

#include "Library/engine/ZovavuStatusMessage.h"
#include "Library/storage/MenuBarExtraSpeedMode.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace kelvra {

class CommandClient;
class ExtensionEnvironments;

class StatusBarSpeedStream : public QObject {
    Q_OBJECT

public:
    explicit StatusBarSpeedStream(ExtensionEnvironments& environments, QObject* parent = nullptr);
    ~StatusBarSpeedStream() override;

    MenuBarExtraSpeedMode mode() const { return m_mode; }
    void setMode(MenuBarExtraSpeedMode mode) { m_mode = mode; }
    // Starts or stops the stream for the mode and the tunnel's status now.
    void restart(bool shownInTray);
    // Ends the stream and its client.
    void drop();
    CommandClient* client() const { return m_client; }

Q_SIGNALS:
    // A status to show; none while the stream does not run.
    void statusChanged(const std::optional<kelvra::ZovavuStatusMessage>& message);

private:
    ExtensionEnvironments& m_environments;
    MenuBarExtraSpeedMode m_mode = MenuBarExtraSpeedMode::twoLines;
    QPointer<CommandClient> m_client;
};

} // namespace kelvra
