/*
 * Builds a generic text from the code's number, 0 for checksumMismatch.
 */
#include "ApplicationLibrary/qr/DecoderError.h"

namespace kelvra {

DecoderError::DecoderError(Code code)
    : Error(QStringLiteral("The operation couldn’t be completed. (DecoderError error %1.)").arg(int(code)))
    , m_code(code)
{
}

} // namespace kelvra
