#pragma once
// What the QR scanner delivers: the text of a single QR code, or the payload bytes collected
// and decoded from an animated QR stream.

#include <QByteArray>
#include <QString>

namespace kelvra {

struct QRScanResult {
    enum class Kind { qrCode, qrsData };

    Kind kind = Kind::qrCode;
    QString text;    // qrCode
    QByteArray data; // qrsData

    static QRScanResult qrCode(QString text) { return { Kind::qrCode, std::move(text), {} }; }
    static QRScanResult qrsData(QByteArray data) { return { Kind::qrsData, {}, std::move(data) }; }

    bool operator==(const QRScanResult&) const = default;
};

} // namespace kelvra
