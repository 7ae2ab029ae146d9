#pragma once
// Payloads and block feeding shared by the stream tests.

#include "ApplicationLibrary/qr/EncodedBlock.h"

#include <QByteArray>

#include <optional>

namespace kelvra::test {

enum class PayloadKind { random, text };

// Random bytes (incompressible) or profile-like JSON text (compressible).
QByteArray makePayload(qsizetype size, PayloadKind kind);

// The code of the `ErrorType` that `call` throws, or nothing when it throws none.
template <typename ErrorType, typename F>
std::optional<typename ErrorType::Code> errorCodeOf(F&& call)
{
    try {
        call();
    } catch (const ErrorType& error) {
        return error.code();
    }
    return std::nullopt;
}

// A copy of `block` with one change applied, for tables of nearly equal blocks.
template <typename F>
EncodedBlock changed(EncodedBlock block, F change)
{
    change(block);
    return block;
}

} // namespace kelvra::test
