#pragma once
// Finds the QR codes in one camera frame and reads their texts (UTF-8), in the order the
// reader reports them. Pure function of the image; safe on any thread.

#include <QImage>
#include <QStringList>

class QVideoFrame;

namespace kelvra {

namespace QRCodeDetector {

QStringList detect(const QImage& image);
// Maps the frame and reads it; an unusable frame gives nothing.
QStringList detect(const QVideoFrame& frame);

} // namespace QRCodeDetector

} // namespace kelvra
