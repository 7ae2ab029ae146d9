#pragma once
// The scene's tray item and its two preferences: whether it shows (showMenuBarExtra) and
// its speed display (menuBarExtraSpeedMode). The item is made once, at start-up; a change
// before that is only stored.

#include "Library/storage/MenuBarExtraSpeedMode.h"
#include "MacLibrary/StatusItem.h"

#include <QObject>

#include <functional>
#include <memory>

namespace kelvra {

class ExtensionEnvironments;

class MacApplicationTray : public QObject {
    Q_OBJECT

public:
    // Makes the tray item; empty: no tray item.
    using MakeStatusItem = std::function<std::unique_ptr<StatusItem>(ExtensionEnvironments&)>;

    MacApplicationTray(MakeStatusItem makeStatusItem, QObject* parent = nullptr);
    ~MacApplicationTray() override;

    // Loads the preferences, makes the item and applies them. The reads are synchronous: the
    // item exists when the call returns.
    void start(ExtensionEnvironments& environments);

    bool showMenuBarExtra() const { return m_show; }
    void setShowMenuBarExtra(bool show);
    MenuBarExtraSpeedMode speedMode() const { return m_speedMode; }
    void setSpeedMode(MenuBarExtraSpeedMode mode);

    StatusItem* statusItem() const { return m_item.get(); }
    // Shown and hosted by a tray the user can see.
    bool itemVisible() const;
    // Ends the item before what it shows goes.
    void drop() { m_item.reset(); }

Q_SIGNALS:
    void showMenuBarExtraChanged(bool show);
    void speedModeChanged(kelvra::MenuBarExtraSpeedMode mode);

private:
    void applyShow();
    void applySpeedMode();

    MakeStatusItem m_makeStatusItem;
    std::unique_ptr<StatusItem> m_item;
    bool m_show = false;
    MenuBarExtraSpeedMode m_speedMode = MenuBarExtraSpeedMode::twoLines;
};

} // namespace kelvra
