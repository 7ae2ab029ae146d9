/*
 * Converts an image or video frame to 8-bit grey and hands it to ZXing, keeping only the valid QR
 * results.
 */
#include "ApplicationLibrary/qrscanner/QRCodeDetector.h"

#include <QVideoFrame>

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

namespace kelvra::QRCodeDetector {

QStringList detect(const QImage& image)
{
    if (image.isNull()) {
        return {};
    }
    // The reader binarises luminance itself; one 8-bit channel is all it reads.
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // The view only points into the pixels of `gray`, which must outlive it. QImage pads rows to 4
    // bytes, so a row of 641 pixels takes 644 and the stride has to be passed.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum, int(gray.bytesPerLine()));
    const auto hints = ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode).setCharacterSet("UTF-8");
    QStringList texts;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        if (result.isValid() && result.format() == ZXing::BarcodeFormat::QRCode) {
            texts.append(QString::fromStdString(result.text()));
        }
    }
    return texts;
}

QStringList detect(const QVideoFrame& frame)
{
    if (!frame.isValid()) {
        return {};
    }
    // A frame that cannot be converted gives a null image, which the other overload answers with
    // an empty list.
    return detect(frame.toImage());
}

} // namespace kelvra::QRCodeDetector
