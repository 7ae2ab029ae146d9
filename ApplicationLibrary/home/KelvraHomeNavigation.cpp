/*
 * Keeps the drawer flag, the set of presented sheets and the place a sign-in leads back to, and
 * announces each real change by signal. The named moves are built from the same setters, so
 * listeners follow a move as a row of single changes. Several sheets may be in the set at once;
 * opening one does not close the others unless the move does so itself.
 */
#include "ApplicationLibrary/home/KelvraHomeNavigation.h"

#include <algorithm>

namespace kelvra {

void KelvraHomeNavigation::setShowMenu(bool shown)
{
    if (m_showMenu != shown) {
        m_showMenu = shown;
        Q_EMIT showMenuChanged();
    }
}

void KelvraHomeNavigation::setPresented(KelvraHomeSheet sheet, bool presented)
{
    // Setting the present value again emits nothing, so listeners see strictly alternating changes
    // for a sheet.
    if (m_sheets.contains(sheet) == presented) {
        return;
    }
    if (presented) {
        m_sheets.insert(sheet);
    } else {
        m_sheets.remove(sheet);
    }
    Q_EMIT sheetChanged(sheet, presented);
}

bool KelvraHomeNavigation::coversHome() const { return m_showMenu || std::any_of(m_sheets.begin(), m_sheets.end(), pausesRefresh); }

void KelvraHomeNavigation::openFromDrawer(KelvraHomeSheet sheet)
{
    setShowMenu(false);
    setPresented(sheet, true);
}

void KelvraHomeNavigation::requestSignInFromAccount()
{
    setPresented(KelvraHomeSheet::account, false);
    // Clears a wish left over from an abandoned sign-in that began on the devices screen, which
    // would otherwise send this one there.
    setOpenDevicesAfterSignIn(false);
    setPresented(KelvraHomeSheet::auth, true);
}

void KelvraHomeNavigation::requestSignInFromDevices()
{
    setPresented(KelvraHomeSheet::devices, false);
    setOpenDevicesAfterSignIn(true);
    setPresented(KelvraHomeSheet::auth, true);
}

void KelvraHomeNavigation::handleSignedIn()
{
    setPresented(KelvraHomeSheet::auth, false);
    if (m_openDevicesAfterSignIn) {
        // The wish is used up by one sign-in: the next one ends on the account screen unless
        // devices asks again.
        setOpenDevicesAfterSignIn(false);
        setPresented(KelvraHomeSheet::devices, true);
    } else {
        setPresented(KelvraHomeSheet::account, true);
    }
}

void KelvraHomeNavigation::openDiagnosticsFromSupport() { replace(KelvraHomeSheet::support, KelvraHomeSheet::diagnostics); }
void KelvraHomeNavigation::openLicensesFromAbout() { replace(KelvraHomeSheet::about, KelvraHomeSheet::licenses); }
void KelvraHomeNavigation::backFromDiagnostics() { replace(KelvraHomeSheet::diagnostics, KelvraHomeSheet::support); }
void KelvraHomeNavigation::backFromLicenses() { replace(KelvraHomeSheet::licenses, KelvraHomeSheet::about); }

void KelvraHomeNavigation::replace(KelvraHomeSheet from, KelvraHomeSheet to)
{
    // During the first signal neither sheet is in the set, so a listener that asks coversHome at
    // that moment can get false.
    setPresented(from, false);
    setPresented(to, true);
}

void KelvraHomeNavigation::setOpenDevicesAfterSignIn(bool value)
{
    if (m_openDevicesAfterSignIn != value) {
        m_openDevicesAfterSignIn = value;
        Q_EMIT openDevicesAfterSignInChanged();
    }
}

} // namespace kelvra
