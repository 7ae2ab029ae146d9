#pragma once
// One menu of the tray item, of either kind (StatusBarMenuKind.h), from top to bottom: the
// header (the product name and the connect switch), "Group", "Profile", the region line,
// "Regions…", "Open" and "Quit". It shows the view model's state and hands the user's choices
// to it; the region line is kept current all along, because a tray lays the menu out before
// it says that it opens it.

#include "MacLibrary/StatusBarHeaderView.h"
#include "MacLibrary/StatusBarMenuKind.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QAction;
class QMenu;

namespace kelvra {

class StatusBarViewModel;

class StatusBarMenu : public QObject {
    Q_OBJECT

public:
    StatusBarMenu(StatusBarViewModel& model, StatusBarMenuKind kind, QObject* parent = nullptr);
    ~StatusBarMenu() override;

    QMenu* menu() const { return m_menu.get(); }
    // The exported menu's switch, the popup's header.
    QAction* connectSwitch() const { return m_connectSwitch; }
    StatusBarHeaderView* header() const { return m_header; }

private:
    void addHeader();
    void applySwitch();
    void applyRegionLine();

    StatusBarViewModel& m_model;
    std::unique_ptr<QMenu> m_menu;
    QPointer<QAction> m_connectSwitch;
    QPointer<StatusBarHeaderView> m_header;
    QPointer<QAction> m_regionLine;
};

} // namespace kelvra
