#pragma once
// A failed service answer (its HTTP status and the message for the user), or a check of a
// caller that failed before or after the request (status 0). Its description is the
// message, unchanged.

#include "Library/core/Error.h"

namespace kelvra {

class KelvraApiException : public Error {
public:
    KelvraApiException(qint64 statusCode, QString message) : Error(std::move(message)), m_statusCode(statusCode) {}

    qint64 statusCode() const { return m_statusCode; }
    const QString& message() const { return m_description; }

private:
    qint64 m_statusCode;
};

} // namespace kelvra
