#pragma once
// Failures of the tunnel control between the application and kelvra-system.

#include "Library/core/DomainError.h"

namespace kelvra {

class TunnelError : public DomainError {
public:
    enum Code {
        notRunning = 1,    // no kelvra-system answers on the socket
        timedOut = 2,      // kelvra-system did not answer in time
        closed = 3,        // kelvra-system closed the connection before it answered
        launchFailed = 4,  // kelvra-system could not be started
        protocolError = 5, // a frame or message that does not follow the protocol
        foreignPeer = 6,   // the other end belongs to another user
        noProfile = 7,     // no engine profile to start
        tlsFailed = 8,     // a remote engine's TLS connection failed (certificate, handshake)
        authenticationFailed = 9, // a remote engine refused the secret
        notAllowed = 10,   // a remote peer asked for tunnel control
        tooManyAttempts = 11, // a remote engine holds back checks after wrong secrets
    };

    TunnelError(Code code, QString description)
        : DomainError(QStringLiteral("KelvraTunnel"), code, std::move(description))
    {
    }
};

} // namespace kelvra
