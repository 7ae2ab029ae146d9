#pragma once
// The "Tools" page of the engine window: the "Network" section with the network-quality and
// STUN test pages, and the "Debug" section (hidden while a remote server is controlled) with
// the crash and memory report lists, badged with their unread counts, and the flag row the
// settings' diagnostic value fills.
//
// The "Endpoints" section (the engine's Tailscale endpoints and their SSH connect menu) goes
// above "Network" once the Tailscale status model exists.

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

namespace kelvra {

class ExtensionEnvironments;
class FormSection;
class ReportManager;
class SettingViewModel;
class TunnelControl;

class ToolsView : public QWidget {
    Q_OBJECT

public:
    // `remoteControlled` answers whether a remote server is controlled now (none: never).
    ToolsView(ExtensionEnvironments& environments, TunnelControl& tunnel, std::function<bool()> remoteControlled = {},
        QWidget* parent = nullptr);

    SettingViewModel* settingModel() const { return m_settings; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* reportLink(const QString& title, const QString& symbol, ReportManager* manager, const std::function<QWidget*()>& destination);
    void syncFlag();
    void syncDebug();

    SettingViewModel* m_settings;
    std::function<bool()> m_remoteControlled;
    FormSection* m_debug = nullptr;
    QLabel* m_flag = nullptr;
    bool m_flagLoadStarted = false;
};

} // namespace kelvra
