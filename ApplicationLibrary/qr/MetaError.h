#pragma once
// Why a stream payload could not be opened. It has no message of its own; callers show
// it as the failure of their action.

#include "Library/core/Error.h"

namespace kelvra {

class MetaError : public Error {
public:
    enum class Code {
        invalidBuffer,
        invalidMeta,
    };

    explicit MetaError(Code code);
    Code code() const { return m_code; }
    bool operator==(const MetaError& other) const { return m_code == other.m_code; }

private:
    Code m_code;
};

} // namespace kelvra
