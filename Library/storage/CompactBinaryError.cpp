/*
 * Builds the record errors through named factories, each joining one code to its sentence. The
 * templates add the final full stop themselves, so a reason should come without one.
 */
#include "Library/storage/CompactBinaryError.h"

namespace kelvra {

CompactBinaryError::CompactBinaryError(Code code, QString description)
    : DomainError(QStringLiteral("KelvraCompactBinary"), code, std::move(description))
{
}

CompactBinaryError CompactBinaryError::malformedData(const QString& reason)
{
    return CompactBinaryError(malformed, QStringLiteral("The data is not a valid record: %1.").arg(reason));
}

CompactBinaryError CompactBinaryError::missing(const QString& key)
{
    return CompactBinaryError(missingKey, QStringLiteral("The record has no \"%1\".").arg(key));
}

CompactBinaryError CompactBinaryError::wrongType(const QString& key, const QString& expected)
{
    // The expected text follows "is not" and so needs its own article: "a number" gives "is not a
    // number." Passing both arguments in one call keeps a "%2" inside the key from being replaced.
    return CompactBinaryError(typeMismatch, QStringLiteral("The record's \"%1\" is not %2.").arg(key, expected));
}

CompactBinaryError CompactBinaryError::invalid(const QString& key, const QString& value)
{
    return CompactBinaryError(invalidValue, QStringLiteral("The record's \"%1\" cannot be \"%2\".").arg(key, value));
}

CompactBinaryError CompactBinaryError::cannotEncode(const QString& reason)
{
    return CompactBinaryError(unencodable, QStringLiteral("The record cannot be written: %1.").arg(reason));
}

} // namespace kelvra
