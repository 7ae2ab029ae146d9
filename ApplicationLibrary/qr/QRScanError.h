#pragma once
// Why the scanner could not deliver a result. The fixed descriptions are looked up in the
// system language; scanFailed carries the camera's own message.

#include "Library/core/Error.h"

namespace kelvra {

class QRScanError : public Error {
public:
    enum class Code { scanFailed, cameraUnavailable, permissionDenied, invalidCode, qrsDecodeFailed };

    static QRScanError scanFailed(QString description) { return QRScanError(Code::scanFailed, std::move(description)); }
    static QRScanError cameraUnavailable() { return QRScanError(Code::cameraUnavailable); }
    static QRScanError permissionDenied() { return QRScanError(Code::permissionDenied); }
    static QRScanError invalidCode() { return QRScanError(Code::invalidCode); }
    static QRScanError qrsDecodeFailed() { return QRScanError(Code::qrsDecodeFailed); }

    Code code() const { return m_code; }
    QString description() const override;

    bool operator==(const QRScanError& other) const { return m_code == other.m_code && m_description == other.m_description; }

    // The English texts, the keys of the word tables.
    static inline const char* const cameraUnavailableText = "Camera is not available";
    static inline const char* const permissionDeniedText = "Camera access denied";
    static inline const char* const invalidCodeText = "Invalid QR code";
    static inline const char* const qrsDecodeFailedText = "Failed to decode QRS data";

private:
    explicit QRScanError(Code code, QString description = {});

    Code m_code;
};

} // namespace kelvra
