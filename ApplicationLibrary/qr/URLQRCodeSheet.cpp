/*
 * Puts the still QR code of a URL into a titled navigation sheet, and opens that in a
 * PlatformSheet given the same minimum size.
 */
#include "ApplicationLibrary/qr/URLQRCodeSheet.h"

#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "ApplicationLibrary/qr/URLQRCodeContentView.h"

namespace kelvra {

URLQRCodeSheet::URLQRCodeSheet(const QString& url, const QString& title, QWidget* parent)
    : NavigationSheet(title, SheetSize::large, false, {}, new URLQRCodeContentView(url), parent)
{
    setObjectName(QStringLiteral("kelvra.urlQRCodeSheet"));
    setMinimumSize(minimumSide, minimumSide);
}

PlatformSheet* URLQRCodeSheet::present(QWidget* parent, const QString& url, const QString& title)
{
    auto* sheet = new PlatformSheet(new URLQRCodeSheet(url, title), { minimumSide, minimumSide }, parent);
    // The sheet deletes itself when closed, so callers must not keep the returned pointer beyond
    // that.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

} // namespace kelvra
