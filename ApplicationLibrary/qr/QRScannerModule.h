#pragma once
// Opens the camera scanner, which lives in a module of its own (kelvra-qr-scanner) loaded
// the first time it is needed: Qt Multimedia, the QR reader and the audio libraries they
// bring are then loaded by the scanner alone, not at every start of the program. Main thread.

#include "ApplicationLibrary/qr/QRScanResult.h"

#include <QString>

#include <functional>

class QWidget;

namespace kelvra::QRScannerModule {

using ScanHandler = std::function<void(QRScanResult)>;

// The scanner sheet over `parent`'s window (QRScannerView::present). Where the module cannot
// be loaded, an alert over the window says why and nothing else happens.
void present(QWidget* parent, ScanHandler onScan);

} // namespace kelvra::QRScannerModule
