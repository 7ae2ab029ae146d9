#pragma once
// The screens of the account, legal and routing areas as the running program's home
// presents them: one builder per sheet, each leading its back and follow-on taps into the
// home's model (sign-in from the account or devices screens, diagnostics from support,
// licences from about).

#include "ApplicationLibrary/home/KelvraHomeEnvironment.h"

namespace kelvra {

namespace KelvraHomeSheetScreens {

// Over the stores of the home's own environment, and the shared per-application filter
// store, which only the routing screens use.
QHash<KelvraHomeSheet, KelvraHomeSheetBuilder> standard();

} // namespace KelvraHomeSheetScreens

} // namespace kelvra
