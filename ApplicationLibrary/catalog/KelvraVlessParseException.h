#pragma once
// A VLESS link that the client cannot use; the message names the first rule it broke.

#include "Library/core/Error.h"

namespace kelvra {

class KelvraVlessParseException : public Error {
public:
    explicit KelvraVlessParseException(QString message);
    const QString& message() const { return m_description; }
};

} // namespace kelvra
