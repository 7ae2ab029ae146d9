#pragma once
// The tray menu's "Profile" submenu: the engine profiles, the selected one checked, or a
// disabled "Empty profiles"; choosing one selects it. Empty when the profiles cannot be
// listed.

#include <QObject>
#include <QPointer>

class QAction;
class QMenu;

namespace kelvra {

class StatusBarViewModel;

class StatusBarProfilesMenu : public QObject {
    Q_OBJECT

public:
    // Adds the hidden "Profile" submenu to `menu`.
    StatusBarProfilesMenu(StatusBarViewModel& model, QMenu* menu);

    QAction* item() const { return m_profilesItem; }

private:
    void fill();

    StatusBarViewModel& m_model;
    QPointer<QAction> m_profilesItem;
};

} // namespace kelvra
