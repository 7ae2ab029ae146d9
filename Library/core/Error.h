#pragma once
// Base of every error the system throws, so that any failure has a user-facing description.

#include <QString>
#include <exception>
#include <string>

namespace kelvra {

class Error : public std::exception {
public:
    explicit Error(QString description = {});
    // What the user is told; also what the diagnostics journal records.
    virtual QString description() const;
    const char* what() const noexcept override;

protected:
    QString m_description;

private:
    mutable std::string m_what;
};

// The description of any thrown value: ours, a standard exception, or "Unknown error".
QString describeError(std::exception_ptr error);
QString describeError(const std::exception& error);

} // namespace kelvra
