#pragma once
// Thrown when a caller cancelled an operation; screens swallow it silently.

#include "Library/core/Error.h"

namespace kelvra {

class CancelledError : public Error {
public:
    CancelledError() : Error(QStringLiteral("The operation was cancelled.")) {}
};

// True when the thrown value is a cancellation.
bool isCancellation(std::exception_ptr error);

} // namespace kelvra
