#include "ApplicationLibrary/settings/ProfileOverrideView.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/settings/PreferenceSwitchesModel.h"

namespace kelvra {
namespace {

struct Override {
    const Preference<bool>* preference;
    QString title;
    QString description;
};

QList<Override> overrides()
{
    return {
        { &SharedPreferences::excludeDefaultRoute, QStringLiteral("Hide VPN Icon"),
            QStringLiteral("Append `0.0.0.0/31` and `::/127` to `route_exclude_address` if not exists.") },
        { &SharedPreferences::autoRouteUseSubRangesByDefault, QStringLiteral("No Default Route"),
            QStringLiteral("By default, segment routing is used in `auto_route` instead of global routing.\n"
                           "If `<route_address/route_exclude_address>` exists in the configuration, this item will not take effect on the corresponding network (commonly used to resolve HomeKit compatibility issues).\n"
                           "On macOS, enabling this option will cause Internet Sharing to not work properly.") },
        // The domain is filled in after the lookup, so the tables keep one text whatever it is.
        { &SharedPreferences::excludeAPNsRoute, QStringLiteral("Exclude APNs Route"),
            QStringLiteral("Append `%1` to `bypass_domain`, and `17.0.0.0/8` to `route_exclude_address`.") },
    };
}

QList<PreferenceSwitchesModel::Row> rows()
{
    QList<PreferenceSwitchesModel::Row> result;
    for (const Override& option : overrides()) {
        QString description = KelvraBundleWords::standard(option.description);
        if (description.contains(QLatin1String("%1"))) {
            description = description.arg(QString::fromLatin1(ProfileOverrideView::pushNotificationDomain));
        }
        result.append({ option.preference, option.title, description });
    }
    return result;
}

} // namespace

QStringList ProfileOverrideView::descriptionTexts()
{
    QStringList texts;
    for (const Override& option : overrides()) {
        texts << option.description;
    }
    return texts;
}

ProfileOverrideView::ProfileOverrideView(TunnelControl& tunnel, QWidget* parent)
    : PreferenceSwitchesView(new PreferenceSwitchesModel(rows(), PreferenceSwitchesModel::Apply::reload,
                                 &SharedPreferences::resetProfileOverrideAsync, tunnel),
          QStringLiteral("Profile Override"), QStringLiteral("kelvra.settings.profileOverride"), parent)
{
}

} // namespace kelvra
