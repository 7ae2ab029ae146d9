/*
 * Builds the message from the code's number, so invalidBuffer reads as error 0.
 */
#include "ApplicationLibrary/qr/MetaError.h"

namespace kelvra {

MetaError::MetaError(Code code)
    : Error(QStringLiteral("The operation couldn’t be completed. (MetaError error %1.)").arg(int(code)))
    , m_code(code)
{
}

} // namespace kelvra
