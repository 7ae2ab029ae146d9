#pragma once
// The door a remote peer's connection passes before it reaches the engine: its first request
// must be "remote.authenticate" {"secret"} with the listener's secret (compared in constant
// time), in a frame of at most kMaxFirstFrameBytes. Any other first request, a larger
// frame, or a second request before the answer closes the connection; a peer silent past
// authenticationLimit is closed. Checks wait as RemoteControlFailureLimit says after wrong
// secrets, one address's attempts one after another; an attempt that could not be checked
// within its time limit is refused with TunnelError::tooManyAttempts a second before that
// limit, not sooner: one who guesses on pays in time, not the host in handshakes. A wrong
// secret is refused after a second, then the connection closed. Main thread.

#include "Library/tunnel/RemoteControlFailureLimit.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <deque>
#include <memory>

namespace kelvra {

class TunnelSocket;

class RemoteControlGate : public QObject {
    Q_OBJECT

public:
    // How long a new peer has for its TLS handshake, and then again for its first request.
    static constexpr std::chrono::seconds authenticationLimit { 10 };
    // Enough for the authentication with any secret a person would type or paste.
    static constexpr quint32 kMaxFirstFrameBytes = 4096;

    // `secret` must not be empty: nothing matches one.
    explicit RemoteControlGate(QByteArray secret, QObject* parent = nullptr);

    // Holds `socket` (deleted once it closes) until it authenticates and peerAuthenticated
    // hands it on. `address` is the peer's RemoteControlPeers::addressKey.
    void admit(TunnelSocket* socket, const QString& address);

    // Equal contents, in a time that does not depend on where they differ.
    static bool sameSecret(const QByteArray& given, const QByteArray& expected);
    // Whether wrong secrets from `address` are still remembered.
    bool hasGuessed(const QString& address) const;

Q_SIGNALS:
    // The peer sent its secret, which waits to be checked.
    void secretGiven(kelvra::TunnelSocket* socket);
    // The peer is refused and about to be closed.
    void peerRefused(kelvra::TunnelSocket* socket);
    // A secret from `address` was wrong.
    void guessedWrong(const QString& address);
    // The receiver takes `socket` over; it may send any request from now on.
    void peerAuthenticated(kelvra::TunnelSocket* socket);

private:
    struct Attempt {
        QPointer<TunnelSocket> socket;
        qint64 id = 0;
        QByteArray secret;
        RemoteControlFailureLimit::Clock::time_point deadline;
        // Refuses requests that come before the answer; dropped with the answer.
        std::shared_ptr<QMetaObject::Connection> impatience;
    };

    void receiveFirst(TunnelSocket* socket, const QString& address, qint64 id, const QString& method, const QJsonObject& params,
        RemoteControlFailureLimit::Clock::time_point deadline);
    void checkWaiting();
    void check(const QString& address, const Attempt& attempt, RemoteControlFailureLimit::Clock::time_point now);
    // Refuses an attempt whose check would come after its time limit.
    void tooLate(const Attempt& attempt, RemoteControlFailureLimit::Clock::duration wait);
    void refuse(const QPointer<TunnelSocket>& socket, qint64 id, int code, const QString& description);

    QByteArray m_secret;
    RemoteControlFailureLimit m_limit;
    QHash<QString, std::deque<Attempt>> m_waiting;
    QTimer m_nextCheck;
};

} // namespace kelvra
