#pragma once
// The errors of the compact binary record coder (domain "KelvraCompactBinary").

#include "Library/core/DomainError.h"

namespace kelvra {

class CompactBinaryError : public DomainError {
public:
    enum Code {
        malformed = 1,     // the bytes are not one complete, well-formed record
        missingKey = 2,    // a field the record needs is not there
        typeMismatch = 3,  // a field holds a value of another type
        invalidValue = 4,  // a field's value is not one the record allows
        unencodable = 5,   // a value cannot be written
    };

    static CompactBinaryError malformedData(const QString& reason);
    static CompactBinaryError missing(const QString& key);
    static CompactBinaryError wrongType(const QString& key, const QString& expected);
    static CompactBinaryError invalid(const QString& key, const QString& value);
    static CompactBinaryError cannotEncode(const QString& reason);

private:
    CompactBinaryError(Code code, QString description);
};

} // namespace kelvra
