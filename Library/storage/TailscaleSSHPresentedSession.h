#pragma once
// The value of one SSH terminal window: a session to one Tailscale peer. The identifier
// makes two sessions to the same peer two values, hence two windows. Equal and hashed over
// every field; kept as a JSON object (canonical text) by the window group.

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace kelvra {

struct TailscaleSSHPresentedSession {
    static inline const QString defaultUsername = QStringLiteral("root");
    static inline const QString defaultTerminalType = QStringLiteral("xterm-256color");

    QUuid identifier;
    QString endpointTag;
    QString hostName;
    QString peerAddress;
    QString username;
    QString terminalType;
    QStringList hostKeys;
    bool forwardAgent = false;

    bool operator==(const TailscaleSSHPresentedSession&) const = default;

    QJsonObject toJson() const;
    // Absent for an object that is not a session.
    static std::optional<TailscaleSSHPresentedSession> fromJson(const QJsonObject& object);

    // Quick connect: a new session to the peer with what the options sheet remembered for
    // its stable ID (else "root" and "xterm-256color") and the agent-forwarding choice.
    static QCoro::Task<TailscaleSSHPresentedSession> quickConnect(QString endpointTag, QString hostName, QString peerAddress,
        QString stableID, QStringList hostKeys);
};

size_t qHash(const TailscaleSSHPresentedSession& session, size_t seed = 0);

} // namespace kelvra
