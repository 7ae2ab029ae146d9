#include "ApplicationLibrary/settings/ProfileOverrideView.h"

#include "ApplicationLibrary/settings/PreferenceSwitchesModel.h"

namespace kelvra {
namespace {

QList<PreferenceSwitchesModel::Row> rows()
{
    return {
        { &SharedPreferences::excludeDefaultRoute, QStringLiteral("Hide VPN Icon"),
            QStringLiteral("Append `0.0.0.0/31` and `::/127` to `route_exclude_address` if not exists.") },
        { &SharedPreferences::autoRouteUseSubRangesByDefault, QStringLiteral("No Default Route"),
            QStringLiteral("By default, segment routing is used in `auto_route` instead of global routing.\n"
                           "If `<route_address/route_exclude_address>` exists in the configuration, this item will not take effect on the corresponding network (commonly used to resolve HomeKit compatibility issues).\n"
                           "On macOS, enabling this option will cause Internet Sharing to not work properly.") },
        { &SharedPreferences::excludeAPNsRoute, QStringLiteral("Exclude APNs Route"),
            QStringLiteral("Append `%1` to `bypass_domain`, and `17.0.0.0/8` to `route_exclude_address`.")
                .arg(QString::fromLatin1(ProfileOverrideView::pushNotificationDomain)) },
    };
}

} // namespace

ProfileOverrideView::ProfileOverrideView(TunnelControl& tunnel, QWidget* parent)
    : PreferenceSwitchesView(new PreferenceSwitchesModel(rows(), PreferenceSwitchesModel::Apply::reload,
                                 &SharedPreferences::resetProfileOverrideAsync, tunnel),
          QStringLiteral("Profile Override"), QStringLiteral("kelvra.settings.profileOverride"), parent)
{
}

} // namespace kelvra
