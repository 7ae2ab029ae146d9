#pragma once
// The engine window's tests: the scripted command-channel peer standing in for kelvra-system,
// the shared environments with the tunnel configuration loaded at a scripted status, and the
// window itself, as the application opens it.

#include "ApplicationLibrary/engine/EngineNotifications.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/TunnelStatus.h"
#include "MacLibrary/MainView.h"
#include "tests/engine_pages/EnginePagesTestSupport.h"
#include "tests/engine_window/TitleEnginePages.h"

#include <memory>

namespace kelvra::test {

class WindowFixture {
public:
    WindowFixture() = default;
    ~WindowFixture();

    // Installs the tunnel configuration with the host at `status` and loads it.
    void loadProfile(TunnelStatus status);
    // Opens the window ("engineMain") with MainView and waits until it shows.
    MainView& open(QSize size = QSize(800, 560));
    MainView& view() { return *m_view; }
    QWidget& window() { return *m_window; }

    ScriptedCommandPeer peer;
    ExtensionEnvironments environments;
    EngineNotifications notifications;
    TitleEnginePages pages;

private:
    std::unique_ptr<QWidget> m_window;
    MainView* m_view = nullptr;
};

// Runs queued work (the window's deferred handlers) until `done` holds or time is up.
bool settle(const std::function<bool()>& done, int timeoutMs = 3000);
// The titles of the sidebar's rows, the header included.
QStringList sidebarTexts(MainView& view);
// Clicks the open alert's button named `objectName` ("alert.primary", "alert.secondary",
// "alert.ok") of the window's alerts.
bool pressAlertButton(const QString& objectName);
// The open alert box's title and message, or empty texts.
QString alertTitle();
QString alertMessage();

} // namespace kelvra::test
