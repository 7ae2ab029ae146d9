/*
 * Turns an error code into the text to show: the fixed codes are looked up at each call by their
 * English text, and scanFailed returns the message it was built with.
 */
#include "ApplicationLibrary/qr/QRScanError.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"

namespace kelvra {

QRScanError::QRScanError(Code code, QString description)
    : Error(std::move(description))
    , m_code(code)
{
}

QString QRScanError::description() const
{
    switch (m_code) {
    case Code::scanFailed:
        return m_description;
    case Code::cameraUnavailable:
        return KelvraBundleWords::standard(QString::fromUtf8(cameraUnavailableText));
    case Code::permissionDenied:
        return KelvraBundleWords::standard(QString::fromUtf8(permissionDeniedText));
    case Code::invalidCode:
        return KelvraBundleWords::standard(QString::fromUtf8(invalidCodeText));
    case Code::qrsDecodeFailed:
        return KelvraBundleWords::standard(QString::fromUtf8(qrsDecodeFailedText));
    }
    // Each enumerator returns above; leaving out a default label lets compilers warn when a new
    // one is not handled.
    return m_description;
}

} // namespace kelvra
