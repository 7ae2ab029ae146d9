#pragma once
// Payloads and block feeding shared by the stream tests.

#include "ApplicationLibrary/qr/EncodedBlock.h"

#include <QByteArray>

#include <functional>

namespace kelvra::test {

enum class PayloadKind { random, text };

// Random bytes (incompressible) or profile-like JSON text (compressible).
QByteArray makePayload(qsizetype size, PayloadKind kind);

} // namespace kelvra::test
