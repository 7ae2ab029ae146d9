/*
 * Makes the table from which the home's sheets get their screens. Each builder runs when its sheet
 * is built, takes the strings and stores from the model it is handed, and returns a new screen.
 * Back taps go through the action that KelvraHomeSheets defines for that sheet, and follow-on taps
 * go to the model's navigation, so the screens themselves do not decide what is presented next.
 * The callbacks hold the model by reference, so it must outlive the screens.
 */
#include "ApplicationLibrary/home/KelvraHomeSheetScreens.h"

#include "ApplicationLibrary/catalog/KelvraAppFilterStore.h"
#include "ApplicationLibrary/home/KelvraHomeSheets.h"
#include "ApplicationLibrary/home/KelvraHomeViewModel.h"
#include "ApplicationLibrary/routing/KelvraAppFilterEnvironment.h"
#include "ApplicationLibrary/routing/KelvraAppFilterView.h"
#include "ApplicationLibrary/routing/KelvraAppFilterEditorEnvironment.h"
#include "ApplicationLibrary/routing/KelvraMacAppFilterView.h"
#include "ApplicationLibrary/screens/KelvraAboutView.h"
#include "ApplicationLibrary/screens/KelvraAccountView.h"
#include "ApplicationLibrary/screens/KelvraAuthView.h"
#include "ApplicationLibrary/screens/KelvraDevicesView.h"
#include "ApplicationLibrary/screens/KelvraDiagnosticsView.h"
#include "ApplicationLibrary/screens/KelvraLegalContent.h"
#include "ApplicationLibrary/screens/KelvraOpenSourceLicensesView.h"
#include "ApplicationLibrary/screens/KelvraPrivacyPolicyView.h"
#include "ApplicationLibrary/screens/KelvraSupportView.h"
#include "Library/tunnel/TunnelControl.h"

namespace kelvra::KelvraHomeSheetScreens {
namespace {

// Each screen's back action, as the sheets define it.
std::function<void()> closing(KelvraHomeViewModel& model, KelvraHomeSheet sheet) { return KelvraHomeSheets::backAction(sheet, model); }

} // namespace

// Ten of the thirteen sheets get a builder. Region, language and the VPN disclosure have none,
// because KelvraHomeSheets makes those three itself. The builders capture nothing, so the table
// can be copied and used with another model.
QHash<KelvraHomeSheet, KelvraHomeSheetBuilder> standard()
{
    using Sheet = KelvraHomeSheet;
    QHash<Sheet, KelvraHomeSheetBuilder> builders;
    builders[Sheet::account] = [](KelvraHomeViewModel& model) -> QWidget* {
        // Strings and language are read as the screen is built, so a sheet opened after a language
        // change starts in the new language.
        return new KelvraAccountView(model.strings(), model.language(), model.environment().account, closing(model, Sheet::account),
            [&model] { model.navigation().requestSignInFromAccount(); });
    };
    builders[Sheet::devices] = [](KelvraHomeViewModel& model) -> QWidget* {
        return new KelvraDevicesView(model.strings(), model.language(), model.environment().account, closing(model, Sheet::devices),
            [&model] { model.navigation().requestSignInFromDevices(); });
    };
    builders[Sheet::auth] = [](KelvraHomeViewModel& model) -> QWidget* {
        // Signing in ends in handleSignedIn, apart from the back action, so navigation can tell a
        // completed sign-in from a sheet that was just closed.
        return new KelvraAuthView(model.strings(), model.environment().account, closing(model, Sheet::auth), [&model] { model.navigation().handleSignedIn(); });
    };
    builders[Sheet::support] = [](KelvraHomeViewModel& model) -> QWidget* {
        return new KelvraSupportView(model.strings(), closing(model, Sheet::support), [&model] { model.navigation().openDiagnosticsFromSupport(); });
    };
    builders[Sheet::diagnostics] = [](KelvraHomeViewModel& model) -> QWidget* {
        const KelvraHomeEnvironment& environment = model.environment();
        // The tunnel's status is read here, at the moment the sheet is built, while the account,
        // regions and diagnostics entries come straight from the environment.
        return new KelvraDiagnosticsView(model.strings(), model.language(), environment.account, environment.regions,
            environment.diagnostics, environment.tunnel.status(), closing(model, Sheet::diagnostics));
    };
    builders[Sheet::about] = [](KelvraHomeViewModel& model) -> QWidget* {
        return new KelvraAboutView(model.strings(), closing(model, Sheet::about), [&model] { model.navigation().openLicensesFromAbout(); });
    };
    builders[Sheet::privacy] = [](KelvraHomeViewModel& model) -> QWidget* {
        // The policy text is chosen by the model's language at this moment, unlike the licences
        // below, whose component list takes no language.
        return new KelvraPrivacyPolicyView(model.strings(), KelvraLegalContent::privacyPolicy(model.language()), closing(model, Sheet::privacy));
    };
    builders[Sheet::licenses] = [](KelvraHomeViewModel& model) -> QWidget* {
        return new KelvraOpenSourceLicensesView(model.strings(), KelvraLegalContent::openSourceComponents(), closing(model, Sheet::licenses));
    };
    builders[Sheet::appFilter] = [](KelvraHomeViewModel& model) -> QWidget* {
        const KelvraHomeEnvironment& environment = model.environment();
        // The filter screen gets a smaller environment of its own: routing, regions and tunnel
        // from the home, plus the shared filter store, which the home's environment does not
        // supply here.
        return new KelvraAppFilterView(model.strings(),
            KelvraAppFilterEnvironment { environment.routing, KelvraAppFilterStore::shared(), environment.regions, environment.tunnel },
            closing(model, Sheet::appFilter));
    };
    builders[Sheet::macAppFilter] = [](KelvraHomeViewModel& model) -> QWidget* {
        // This screen works on its own shared editor environment, so a home built over other
        // stores still shows the shared one here.
        return new KelvraMacAppFilterView(model.strings(), KelvraAppFilterEditorEnvironment::shared(), closing(model, Sheet::macAppFilter));
    };
    return builders;
}

} // namespace kelvra::KelvraHomeSheetScreens
