#pragma once
// The sheet that shares a remote profile as the still QR code of its import link: no
// title and no Done button (the window closes it), at least 400 × 400.

#include "ApplicationLibrary/foundation/NavigationSheet.h"

namespace kelvra {

class PlatformSheet;

class QRCodeSheet : public NavigationSheet {
    Q_OBJECT

public:
    static constexpr int minimumSide = 400;

    QRCodeSheet(const QString& profileName, const QString& remoteURL, QWidget* parent = nullptr);

    // The sheet, window-modal over `parent`'s window; deleted when closed.
    static PlatformSheet* present(QWidget* parent, const QString& profileName, const QString& remoteURL);
};

} // namespace kelvra
