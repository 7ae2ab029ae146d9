// The camera scanner is a module of its own: the program does not load Qt Multimedia until
// the scanner opens, and the sheet the module makes works with the program's own code.

#include "ApplicationLibrary/qr/QRScannerModule.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;

namespace {

bool multimediaLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Multimedia");
}

QWidget* scannerSheet()
{
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->objectName() == QLatin1String("kelvra.qrScanner") && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

} // namespace

TEST(QRScannerModule, LoadsOnlyWhenTheScannerOpensAndItsSheetWorks)
{
    EXPECT_FALSE(multimediaLoaded());
    QWidget window;
    window.resize(800, 600);
    window.show();
    QRScannerModule::present(&window, [](QRScanResult) {});
    EXPECT_TRUE(multimediaLoaded());
    ASSERT_TRUE(waitUntil([] { return scannerSheet() != nullptr; }));
    auto* cancel = scannerSheet()->findChild<QAbstractButton*>(QStringLiteral("kelvra.qrScanner.cancel"));
    ASSERT_NE(cancel, nullptr);
    // Cancel reaches the program's sheet code through the module and closes the sheet.
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([] { return scannerSheet() == nullptr; }));
}
