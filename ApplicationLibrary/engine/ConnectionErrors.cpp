/*
 * Builds the error that names the key a connection record lacks or holds wrongly.
 */
#include "ApplicationLibrary/engine/ConnectionErrors.h"

namespace kelvra::ConnectionErrors {

DomainError invalidRecord(const QString& key)
{
    return DomainError(QStringLiteral("Connection"), 1, QStringLiteral("The connection record has no valid \"%1\".").arg(key));
}

} // namespace kelvra::ConnectionErrors
