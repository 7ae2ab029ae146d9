#pragma once
// Why a fountain decoder refused a block or could not give its payload. It has no message
// of its own; callers show their own.

#include "Library/core/Error.h"

namespace kelvra {

class DecoderError : public Error {
public:
    enum class Code {
        checksumMismatch,
        incomplete,
        noMeta,
        // The block cannot be part of the stream: impossible counts or sizes, a slice number
        // out of range, or a limit of the receiver passed.
        invalidBlock,
    };

    explicit DecoderError(Code code);
    Code code() const { return m_code; }

private:
    Code m_code;
};

} // namespace kelvra
