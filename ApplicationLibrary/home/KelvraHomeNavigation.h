#pragma once
// Which of the home's overlays show: the menu drawer and the sheets, and where a sheet opened
// from another one leads back to (sign-in from the account or devices screen, diagnostics
// from support, licences from about). Main thread.

#include "ApplicationLibrary/home/KelvraHomeSheet.h"

#include <QObject>
#include <QSet>

namespace kelvra {

class KelvraHomeNavigation : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showMenu READ showMenu WRITE setShowMenu NOTIFY showMenuChanged)
    Q_PROPERTY(bool openDevicesAfterSignIn READ openDevicesAfterSignIn NOTIFY openDevicesAfterSignInChanged)

public:
    using QObject::QObject;

    bool showMenu() const { return m_showMenu; }
    void setShowMenu(bool shown);
    bool isPresented(KelvraHomeSheet sheet) const { return m_sheets.contains(sheet); }
    void setPresented(KelvraHomeSheet sheet, bool presented);
    // A successful sign-in opens the devices screen instead of the account screen.
    bool openDevicesAfterSignIn() const { return m_openDevicesAfterSignIn; }
    // The drawer or a sheet other than the VPN disclosure covers the home.
    bool coversHome() const;

    // The drawer's items: the drawer closes, then the sheet opens.
    void openFromDrawer(KelvraHomeSheet sheet);
    // Sign-in asked from the account screen (ends on the account screen) or from the devices
    // screen (ends on the devices screen).
    void requestSignInFromAccount();
    void requestSignInFromDevices();
    void handleSignedIn();
    void openDiagnosticsFromSupport();
    void openLicensesFromAbout();
    // Back from a screen opened from another sheet returns to that sheet.
    void backFromDiagnostics();
    void backFromLicenses();

Q_SIGNALS:
    void showMenuChanged();
    void sheetChanged(kelvra::KelvraHomeSheetType::KelvraHomeSheet sheet, bool presented);
    void openDevicesAfterSignInChanged();

private:
    // Closes `from`, then opens `to`.
    void replace(KelvraHomeSheet from, KelvraHomeSheet to);
    void setOpenDevicesAfterSignIn(bool value);

    bool m_showMenu = false;
    QSet<KelvraHomeSheet> m_sheets;
    bool m_openDevicesAfterSignIn = false;
};

} // namespace kelvra
