/*
 * Decodes the text of one QR code in an image with ZXing, giving nullopt for a null image or when
 * no valid code is found.
 */
#include "tests/qr/QRReader.h"

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

namespace kelvra::test {

std::optional<QString> readQRText(const QImage& image)
{
    if (image.isNull()) {
        return std::nullopt;
    }
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // The view only points into the pixels of gray, so gray must outlive the read. The stride is
    // passed because QImage pads its rows.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    const auto hints = ZXing::DecodeHints()
                           .setFormats(ZXing::BarcodeFormat::QRCode)
                           .setTryRotate(false)
                           .setTryDownscale(false)
                           .setIsPure(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) {
        return std::nullopt;
    }
    return QString::fromStdString(result.text());
}

} // namespace kelvra::test
