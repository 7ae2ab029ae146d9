/*
 * Builds one tray menu in the order its entries appear and wires it to the view model in both
 * directions: model signals refresh the switch and the region line, and triggered actions call the
 * model. The kind selects the object name and the header and is passed on to the group submenu.
 * The QMenu is owned here through a unique_ptr, and the guarded pointers to its entries turn null
 * if those are deleted first.
 */
#include "MacLibrary/StatusBarMenu.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "MacLibrary/StatusBarGroupsMenu.h"
#include "MacLibrary/StatusBarHeaderView.h"
#include "MacLibrary/StatusBarProfilesMenu.h"
#include "MacLibrary/StatusBarViewModel.h"

#include <QAction>
#include <QMenu>
#include <QWidgetAction>

namespace kelvra {

StatusBarMenu::StatusBarMenu(StatusBarViewModel& model, StatusBarMenuKind kind, QObject* parent)
    : QObject(parent), m_model(model), m_menu(std::make_unique<QMenu>())
{
    QMenu* menu = m_menu.get();
    menu->setObjectName(kind == StatusBarMenuKind::popup ? QStringLiteral("kelvra.tray.popup") : QStringLiteral("kelvra.tray.menu"));
    if (kind == StatusBarMenuKind::popup) {
        auto* header = new QWidgetAction(menu);
        m_header = new StatusBarHeaderView(m_model);
        // The widget action takes ownership of the header, so m_header is just a guarded view of
        // it.
        header->setDefaultWidget(m_header);
        header->setObjectName(QStringLiteral("kelvra.tray.headerItem"));
        menu->addAction(header);
    } else {
        addHeader();
    }
    // Not stored, because the object makes `menu` its parent. Creating it at this point also fixes
    // its place below the header.
    new StatusBarGroupsMenu(m_model, menu, kind);
    new StatusBarProfilesMenu(m_model, menu);

    m_regionLine = menu->addAction(QString());
    m_regionLine->setObjectName(QStringLiteral("kelvra.tray.region"));
    // Disabled because the line is there to be read, not chosen.
    m_regionLine->setEnabled(false);
    applyRegionLine();
    connect(&m_model, &StatusBarViewModel::regionLineChanged, this, &StatusBarMenu::applyRegionLine);

    QAction* regions = menu->addAction(KelvraBundleWords::standard("Regions…"));
    regions->setObjectName(QStringLiteral("kelvra.tray.regions"));
    connect(regions, &QAction::triggered, &m_model, &StatusBarViewModel::openApp);
    menu->addSeparator();
    QAction* open = menu->addAction(KelvraBundleWords::standard("Open"));
    open->setObjectName(QStringLiteral("kelvra.tray.open"));
    connect(open, &QAction::triggered, &m_model, &StatusBarViewModel::openApp);
    QAction* quit = menu->addAction(KelvraBundleWords::standard("Quit"));
    quit->setObjectName(QStringLiteral("kelvra.tray.quit"));
    // Always the end of the program, whatever closing the window does.
    connect(quit, &QAction::triggered, &m_model, &StatusBarViewModel::quit);
}

// Defined here, where QMenu is a complete type; the header only declares it, and the unique_ptr
// needs the full type to delete it.
StatusBarMenu::~StatusBarMenu() = default;

void StatusBarMenu::addHeader()
{
    QAction* title = m_menu->addAction(QStringLiteral("Kelvra"));
    title->setObjectName(QStringLiteral("kelvra.tray.title"));
    title->setEnabled(false);
    m_connectSwitch = m_menu->addAction(KelvraBundleWords::standard("Connect"));
    m_connectSwitch->setObjectName(QStringLiteral("kelvra.tray.connect"));
    m_connectSwitch->setCheckable(true);
    // triggered comes from the user's choice and not from setChecked(), so applySwitch() cannot
    // start or stop the tunnel by moving the check.
    connect(m_connectSwitch, &QAction::triggered, &m_model, [model = &m_model](bool checked) { model->toggleConnection(checked); });
    connect(&m_model, &StatusBarViewModel::switchChanged, this, &StatusBarMenu::applySwitch);
    connect(&m_model, &StatusBarViewModel::switchMoved, m_connectSwitch, &QAction::setChecked);
    applySwitch();
}

void StatusBarMenu::applySwitch()
{
    if (!m_connectSwitch) {
        return;
    }
    const StatusBarViewModel::Switch state = m_model.connectSwitch();
    m_connectSwitch->setText(state.title);
    // While the model has no position to give, the present check is kept instead of jumping to
    // off.
    m_connectSwitch->setChecked(state.on.value_or(m_connectSwitch->isChecked()));
    m_connectSwitch->setEnabled(state.enabled);
}

void StatusBarMenu::applyRegionLine()
{
    if (m_regionLine) {
        m_regionLine->setText(m_model.regionLine());
    }
}

} // namespace kelvra
