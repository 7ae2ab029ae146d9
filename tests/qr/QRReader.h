#pragma once
// Reads a rendered QR image back the way an independent scanner would.

#include <QImage>
#include <QString>

#include <optional>

namespace kelvra::test {

std::optional<QString> readQRText(const QImage& image);

} // namespace kelvra::test
