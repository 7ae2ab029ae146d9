/*
 * Wraps the code view in a navigation sheet and opens that in a platform sheet.
 */
#include "ApplicationLibrary/qr/QRCodeSheet.h"

#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "ApplicationLibrary/qr/QRCodeContentView.h"

namespace kelvra {

QRCodeSheet::QRCodeSheet(const QString& profileName, const QString& remoteURL, QWidget* parent)
    : NavigationSheet(std::nullopt, SheetSize::large, false, {}, new QRCodeContentView(profileName, remoteURL), parent)
{
    setObjectName(QStringLiteral("kelvra.qrCodeSheet"));
    setMinimumSize(minimumSide, minimumSide);
}

PlatformSheet* QRCodeSheet::present(QWidget* parent, const QString& profileName, const QString& remoteURL)
{
    auto* sheet = new PlatformSheet(new QRCodeSheet(profileName, remoteURL), { minimumSide, minimumSide }, parent);
    // The sheet deletes itself on closing, so a caller that keeps the returned pointer longer must
    // guard it, for example with QPointer.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

} // namespace kelvra
