#pragma once
// The sheet that shows any URL as a still QR code under a title, without a Done button (the
// window closes it), at least 400 × 400.

#include "ApplicationLibrary/foundation/NavigationSheet.h"

namespace kelvra {

class PlatformSheet;

class URLQRCodeSheet : public NavigationSheet {
    Q_OBJECT

public:
    static constexpr int minimumSide = 400;

    URLQRCodeSheet(const QString& url, const QString& title, QWidget* parent = nullptr);

    static PlatformSheet* present(QWidget* parent, const QString& url, const QString& title);
};

} // namespace kelvra
