#pragma once
// Errors of the temporary URL-test engine: domain "KelvraURLTest".

#include "Library/core/DomainError.h"

namespace kelvra {

class URLTestError : public DomainError {
public:
    enum Code {
        unsupported = -1,   // a platform service the temporary engine does not offer
        serverUnavailable = 1,
        clientUnavailable = 2,
    };

    explicit URLTestError(Code code);
};

} // namespace kelvra
