#pragma once
// One SSH session to a Tailscale peer that kelvra-system runs, on a connection of its own
// (TailscaleSSHCodec.h). Input, resizes and the close are sent in order and not waited for;
// once the session is closed (or destroyed) nothing more is sent or delivered. Main thread.

#include "Library/tunnel/ZovavuTestSession.h"

#include <QByteArray>

namespace kelvra {

class ZovavuTailscaleSSHSession : public ZovavuTestSession {
public:
    using ZovavuTestSession::ZovavuTestSession;

    void sendInput(const QByteArray& bytes);
    void sendResize(qint32 columns, qint32 rows, qint32 widthPixels, qint32 heightPixels);
    // Asks the host to end the session, then closes the connection.
    void close();

protected:
    // A session without a connection, for stand-ins of the host.
    ZovavuTailscaleSSHSession() = default;
};

} // namespace kelvra
