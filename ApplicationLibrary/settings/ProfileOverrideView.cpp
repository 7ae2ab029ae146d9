/*
 * Supplies the rows for a page of switches that change how the engine profile is run. A fixed
 * table gives each switch its preference, title and description; rows translates the descriptions
 * and fills in the push domain, and the constructor passes the result to a PreferenceSwitchesModel
 * that reloads the tunnel after a change. The base view does the rest.
 */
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

// The order here is the order on the page and also gives the row numbers used by the model.
QList<Override> overrides()
{
    return {
        { &SharedPreferences::excludeDefaultRoute, QStringLiteral("Hide VPN Icon"),
            QStringLiteral("Append `0.0.0.0/31` and `::/127` to `route_exclude_address` if not exists.") },
        { &SharedPreferences::autoRouteUseSubRangesByDefault, QStringLiteral("No Default Route"),
            QStringLiteral("Each tun inbound with `auto_route` gets the default route as its two halves in `route_address` (`0.0.0.0/1` and `128.0.0.0/1`, `::/1` and `8000::/1`) instead of one default route.\n"
                           "An address family for which the configuration has `route_address` or `route_exclude_address` entries of its own is left as it is.") },
        // The domain is filled in after the lookup, so the tables keep one text whatever it is.
        { &SharedPreferences::excludeAPNsRoute, QStringLiteral("Exclude APNs Route"),
            QStringLiteral("No effect on Linux: on Apple systems this override leaves the push-notification service (`%1` and `17.0.0.0/8`) out of the tunnel.") },
    };
}

QList<PreferenceSwitchesModel::Row> rows()
{
    QList<PreferenceSwitchesModel::Row> result;
    for (const Override& option : overrides()) {
        // Translation comes before the domain is filled in, because the key in the word tables
        // contains the marker itself.
        QString description = KelvraBundleWords::standard(option.description);
        // Only the third description has the marker. Calling arg on a text without one makes Qt
        // print a warning.
        if (description.contains(QLatin1String("%1"))) {
            description = description.arg(QString::fromLatin1(ProfileOverrideView::pushNotificationDomain));
        }
        result.append({ option.preference, option.title, description });
    }
    return result;
}

} // namespace

// The keys are returned with "%1" still in place, exactly as rows looks them up.
QStringList ProfileOverrideView::descriptionTexts()
{
    QStringList texts;
    for (const Override& option : overrides()) {
        texts << option.description;
    }
    return texts;
}

// With Apply::reload the model's notice stays at none, so this page never shows the reconnecting
// text.
ProfileOverrideView::ProfileOverrideView(TunnelControl& tunnel, QWidget* parent)
    : PreferenceSwitchesView(new PreferenceSwitchesModel(rows(), PreferenceSwitchesModel::Apply::reload,
                                 &SharedPreferences::resetProfileOverrideAsync, tunnel),
          QStringLiteral("Profile Override"), QStringLiteral("kelvra.settings.profileOverride"), parent)
{
}

} // namespace kelvra
