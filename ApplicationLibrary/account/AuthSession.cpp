/*
 * Judges a session locally, by its token and end time alone.
 */
#include "ApplicationLibrary/account/AuthSession.h"

namespace kelvra {

bool AuthSession::isValid(const QDateTime& now) const
{
    return !token.isEmpty() && (!expiresAt || *expiresAt > now);
}

} // namespace kelvra
