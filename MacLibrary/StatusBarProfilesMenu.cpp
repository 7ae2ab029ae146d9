/*
 * Rebuilds a submenu from the view model's profile list on each profilesChanged, and turns a click
 * on an entry into selectProfile(). The entry starts hidden; item() hands it to the code that
 * decides when to show it.
 */
#include "MacLibrary/StatusBarProfilesMenu.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "MacLibrary/StatusBarMenuTitle.h"
#include "MacLibrary/StatusBarViewModel.h"

#include <QAction>
#include <QMenu>

namespace kelvra {

StatusBarProfilesMenu::StatusBarProfilesMenu(StatusBarViewModel& model, QMenu* menu) : QObject(menu), m_model(model)
{
    auto* profiles = new QMenu(KelvraBundleWords::standard("Profile"), menu);
    profiles->setObjectName(QStringLiteral("kelvra.tray.profiles"));
    m_profilesItem = menu->addMenu(profiles);
    m_profilesItem->setObjectName(QStringLiteral("kelvra.tray.profilesItem"));
    m_profilesItem->setVisible(false);
    connect(&m_model, &StatusBarViewModel::profilesChanged, this, &StatusBarProfilesMenu::fill);
}

void StatusBarProfilesMenu::fill()
{
    // The pointer turns null when the menu deletes its action, so a late signal finds nothing to
    // fill.
    if (!m_profilesItem || !m_profilesItem->menu()) {
        return;
    }
    QMenu* submenu = m_profilesItem->menu();
    // clear() also deletes the actions the submenu owns, and their connections with them, so a
    // refill leaves no duplicates.
    submenu->clear();
    const std::optional<QList<Profile>>& profiles = m_model.profiles();
    if (!profiles) {
        return;
    }
    if (profiles->isEmpty()) {
        QAction* empty = submenu->addAction(KelvraBundleWords::standard("Empty profiles"));
        empty->setObjectName(QStringLiteral("kelvra.tray.profiles.empty"));
        empty->setEnabled(false);
        return;
    }
    for (const Profile& profile : *profiles) {
        QAction* item = submenu->addAction(StatusBarMenuTitle::from(profile.name));
        item->setCheckable(true);
        item->setChecked(profile.id == m_model.selectedProfile());
        // Copied for the lambda: the list may be replaced before the click comes.
        const qint64 id = profile.id.value_or(0);
        item->setData(QVariant::fromValue(id));
        connect(item, &QAction::triggered, &m_model, [model = &m_model, id] { model->selectProfile(id); });
    }
}

} // namespace kelvra
