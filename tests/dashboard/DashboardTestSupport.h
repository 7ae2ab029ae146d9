#pragma once
// Set-up of the dashboard's tests: the scripted command-channel peer standing in for
// kelvra-system, the shared environments with the tunnel configuration loaded at a
// scripted status, a window hosting the widget under test, and its pictures.

#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/TunnelStatus.h"
#include "tests/support/ScriptedCommandPeer.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kelvra::test {

// Empties the dashboard's preferences and the profile store.
void resetDashboardState();
// Stores an engine profile with a small valid configuration; returns its id.
qint64 storeProfile(const QString& name);

class DashboardFixture {
public:
    DashboardFixture();
    ~DashboardFixture();

    // Installs the tunnel configuration with the host at `status` and loads it.
    void loadProfile(TunnelStatus status);
    // The peer's status, followed until the loaded profile shows it.
    void setStatus(TunnelStatus status, std::optional<QDateTime> connectedAt = std::nullopt);
    // Takes `widget` into a window of `size` and shows it.
    void host(QWidget* widget, QSize size = QSize(720, 640));
    QWidget& window() { return *m_window; }

    ScriptedCommandPeer peer;
    ExtensionEnvironments environments;

private:
    std::unique_ptr<QWidget> m_window;
};

// Runs queued work until `done` holds or time is up.
bool settle(const std::function<bool()>& done, int timeoutMs = 3000);
// Runs the event loop until it is idle with the blocking pool drained: queued work and
// replies already delivered have been handled.
void drain();

template <typename T = QWidget>
T* child(QWidget& root, const QString& objectName)
{
    T* found = root.findChild<T*>(objectName);
    EXPECT_NE(found, nullptr) << "no " << objectName.toStdString();
    return found;
}

// Writes the window as dashboard/<name>-<language>.png.
QImage savePicture(QWidget& window, const QString& name, const QString& language);

} // namespace kelvra::test
