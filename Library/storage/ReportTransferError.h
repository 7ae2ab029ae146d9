#pragma once
// The error value of a report transfer: an optional description, which is also what the
// user is told. The message coder never throws it; it is for the parties of a transfer.

#include "Library/core/Error.h"

#include <optional>

namespace kelvra {

class ReportTransferError : public Error {
public:
    explicit ReportTransferError(std::optional<QString> errorDescription)
        : Error(errorDescription.value_or(QString())), m_errorDescription(std::move(errorDescription))
    {
    }

    const std::optional<QString>& errorDescription() const { return m_errorDescription; }

private:
    std::optional<QString> m_errorDescription;
};

} // namespace kelvra
