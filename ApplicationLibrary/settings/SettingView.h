#pragma once
// The settings root of the engine window: a link to each registered settings page from "App"
// to "Remote Control", then the "About" section with the engine's documentation and source
// links, the rating button and, with the system extension, the sponsors page. It is the root
// of the window's settings stack and builds the page of each SettingsPage pushed there.

#include "ApplicationLibrary/engine/SettingsPage.h"
#include "ApplicationLibrary/settings/SettingsPageTable.h"

#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

namespace kelvra {

class ExtensionEnvironments;
class TunnelControl;

class SettingView : public QWidget {
    Q_OBJECT

public:
    using OpenURL = std::function<void(const QUrl&)>;

    SettingView(ExtensionEnvironments& environments, TunnelControl& tunnel, const SettingsPageTable& pages, OpenURL openURL = {}, QWidget* parent = nullptr);

    // The object name of the link to `page`.
    static QString linkName(SettingsPage page);

    // The scene's tray preferences for the pages that show them (constants by default).
    void setTrayBindings(KelvraEnvironmentValues trayBindings);

private:
    QWidget* aboutSection(const SettingsPageTable& pages);
    QWidget* addressLink(const QString& title, const QString& symbol, const QString& address, const QString& name,
                         const QList<std::pair<QString, QString>>& menu);

    OpenURL m_openURL;
    std::shared_ptr<KelvraEnvironmentValues> m_trayBindings;
};

} // namespace kelvra
