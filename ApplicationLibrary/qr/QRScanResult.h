#pragma once
// What one scan yields: the text of a plain QR code (such as a remote-profile import link),
// or the whole payload of an animated QR stream (a BinaryMeta container). Both are data from
// outside: shown as plain text and opened only through their readers.

#include <QByteArray>
#include <QString>

namespace kelvra {

struct QRScanResult {
    enum class Kind { qrCode, qrsData };

    Kind kind = Kind::qrCode;
    // The code's text (qrCode).
    QString string;
    // The stream's payload (qrsData).
    QByteArray data;

    static QRScanResult qrCode(QString text) { return { Kind::qrCode, std::move(text), {} }; }
    static QRScanResult qrsData(QByteArray payload) { return { Kind::qrsData, {}, std::move(payload) }; }

    bool operator==(const QRScanResult&) const = default;
};

} // namespace kelvra
