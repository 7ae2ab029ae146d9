// The one entry of the scanner module, looked up by name by QRScannerModule::present.

#include "ApplicationLibrary/qr/QRScannerModule.h"
#include "ApplicationLibrary/qrscanner/QRScannerView.h"

extern "C" Q_DECL_EXPORT void kelvraPresentQRScanner(QWidget* parent, const kelvra::QRScannerModule::ScanHandler* onScan)
{
    kelvra::QRScannerView::present(parent, *onScan);
}
