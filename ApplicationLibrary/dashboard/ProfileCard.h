#pragma once
// The profile card of the grid: the selected engine profile in a selector field. Choosing
// another profile goes through the grid's profile switch.

#include "ApplicationLibrary/dashboard/DashboardCardView.h"
#include "ApplicationLibrary/dashboard/ProfilePreview.h"

#include <QList>

#include <functional>

namespace kelvra {

class ExtensionEnvironments;
class ProfileSelectorButton;

class ProfileCard : public DashboardCardView {
    Q_OBJECT

public:
    using Select = std::function<void(qint64)>;

    ProfileCard(ExtensionEnvironments& environments, QList<ProfilePreview> profileList, qint64 selectedProfileID, Select select,
        QWidget* parent = nullptr);

    void setProfiles(QList<ProfilePreview> profileList, qint64 selectedProfileID);
    ProfileSelectorButton* selector() const { return m_selector; }

    // The profiles to choose from, under the selector.
    void showPicker();

private:
    void refresh();

    ExtensionEnvironments& m_environments;
    QList<ProfilePreview> m_profileList;
    qint64 m_selectedProfileID;
    Select m_select;
    ProfileSelectorButton* m_selector;
};

} // namespace kelvra
