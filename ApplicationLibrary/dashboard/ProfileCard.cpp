#include "ApplicationLibrary/dashboard/ProfileCard.h"

#include "ApplicationLibrary/dashboard/DashboardCard.h"
#include "ApplicationLibrary/dashboard/DashboardCardHeader.h"
#include "ApplicationLibrary/dashboard/ProfileSelectorButton.h"

#include <QMenu>
#include <QVBoxLayout>

namespace kelvra {

ProfileCard::ProfileCard(ExtensionEnvironments& environments, QList<ProfilePreview> profileList, qint64 selectedProfileID,
    Select select, QWidget* parent)
    : DashboardCardView(QString(), false, new QWidget, parent)
    , m_environments(environments)
    , m_profileList(std::move(profileList))
    , m_selectedProfileID(selectedProfileID)
    , m_select(std::move(select))
    , m_selector(new ProfileSelectorButton(std::nullopt))
{
    setObjectName(QStringLiteral("dashboard.card.profile"));
    auto* column = new QVBoxLayout(cardContent());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new DashboardCardHeader(DashboardCards::icon(DashboardCard::profile), DashboardCards::title(DashboardCard::profile)));
    column->addWidget(m_selector);
    connect(m_selector, &ProfileSelectorButton::pickerRequested, this, &ProfileCard::showPicker);
    refresh();
}

void ProfileCard::setProfiles(QList<ProfilePreview> profileList, qint64 selectedProfileID)
{
    m_profileList = std::move(profileList);
    m_selectedProfileID = selectedProfileID;
    refresh();
}

void ProfileCard::refresh()
{
    std::optional<QString> name;
    for (const ProfilePreview& preview : m_profileList) {
        if (preview.id == m_selectedProfileID) {
            name = preview.name;
        }
    }
    m_selector->setSelectedName(name);
    m_selector->setVisible(!m_profileList.isEmpty());
}

} // namespace kelvra

namespace kelvra {

void ProfileCard::showPicker()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("dashboard.profilePicker"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const ProfilePreview& preview : m_profileList) {
        QString title = preview.name;
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* item = menu->addAction(title);
        item->setCheckable(true);
        item->setChecked(preview.id == m_selectedProfileID);
        const qint64 id = preview.id;
        connect(item, &QAction::triggered, this, [this, id] {
            if (m_select && id != m_selectedProfileID) {
                m_select(id);
            }
        });
    }
    menu->setMinimumWidth(m_selector->width());
    menu->popup(m_selector->mapToGlobal(QPoint(0, m_selector->height())));
}

} // namespace kelvra
