#pragma once
// An error of a product area ("KelvraProfile", "KelvraRouting", …) with a small code.

#include "Library/core/Error.h"

namespace kelvra {

class DomainError : public Error {
public:
    DomainError(QString domain, int code, QString description)
        : Error(std::move(description)), m_domain(std::move(domain)), m_code(code)
    {
    }
    const QString& domain() const { return m_domain; }
    int code() const { return m_code; }

private:
    QString m_domain;
    int m_code;
};

} // namespace kelvra
