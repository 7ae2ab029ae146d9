/*
 * Makes a still QR code view for the given text and leaves its placing to
 * QRCodeContentView::place().
 */
#include "ApplicationLibrary/qr/URLQRCodeContentView.h"

#include "ApplicationLibrary/qr/QRCodeContentView.h"
#include "ApplicationLibrary/qr/QRCodeView.h"

namespace kelvra {

URLQRCodeContentView::URLQRCodeContentView(QString url, QWidget* parent)
    : QWidget(parent)
    , m_code(new QRCodeView(std::move(url)))
{
    QRCodeContentView::place(this, m_code);
}

} // namespace kelvra
