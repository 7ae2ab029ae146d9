/*
 * Derives trust from an identity: validationFailed outranks the other fields, and an empty team
 * identifier counts as none.
 */
#include "Library/storage/KelvraCodeSignature.h"

namespace kelvra {

bool KelvraCodeSignature::isTrusted() const
{
    return !validationFailed && (appleAnchored || (teamIdentifier && !teamIdentifier->isEmpty()));
}

} // namespace kelvra
