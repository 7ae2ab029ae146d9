#pragma once
// The configuration of an in-memory session whose bytes for the program land in a buffer the
// test reads: what the user's input or a reply to the program amounts to, byte for byte.

#include "GhosttyTerminal/TerminalKitTypes.h"

#include <QByteArray>

namespace kelvra::test {

// `received` outlives every host output made with the configuration.
inline TerminalKitSurfaceConfig receivingInto(QByteArray& received)
{
    TerminalKitSurfaceConfig made;
    made.backend = TerminalKitCode::backendInMemory;
    made.receive_userdata = &received;
    made.receive_buffer = [](void* user, const quint8* bytes, size_t length) {
        static_cast<QByteArray*>(user)->append(reinterpret_cast<const char*>(bytes), qsizetype(length));
    };
    return made;
}

} // namespace kelvra::test
