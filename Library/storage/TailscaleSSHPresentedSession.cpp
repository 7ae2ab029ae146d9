/*
 * Builds SSH session values and converts them to and from JSON. quickConnect() combines the peer
 * data it is given with stored preferences under a fresh identifier, while fromJson() restores the
 * identifier written by toJson(), so a restored session equals the saved one. Hashing covers the
 * same fields as the defaulted equality.
 */
#include "Library/storage/TailscaleSSHPresentedSession.h"

#include "Library/storage/TailscaleSSHPreferences.h"

#include <QHashFunctions>
#include <QJsonArray>

namespace kelvra {

QJsonObject TailscaleSSHPresentedSession::toJson() const
{
    return { { "identifier", identifier.toString(QUuid::WithoutBraces) }, { "endpointTag", endpointTag }, { "hostName", hostName },
        { "peerAddress", peerAddress }, { "username", username }, { "terminalType", terminalType },
        { "hostKeys", QJsonArray::fromStringList(hostKeys) }, { "forwardAgent", forwardAgent } };
}

std::optional<TailscaleSSHPresentedSession> TailscaleSSHPresentedSession::fromJson(const QJsonObject& object)
{
    // A missing key yields an undefined value, which fails the type checks below just as a wrong
    // type does.
    const auto text = [&](const char* key) { return object.value(QLatin1String(key)); };
    for (const char* key : { "endpointTag", "hostName", "peerAddress", "username", "terminalType" }) {
        if (!text(key).isString()) {
            return std::nullopt;
        }
    }
    // A missing or malformed identifier parses to the null UUID and is rejected with the rest.
    const QUuid identifier(text("identifier").toString());
    if (identifier.isNull() || !text("hostKeys").isArray() || !text("forwardAgent").isBool()) {
        return std::nullopt;
    }
    QStringList hostKeys;
    for (const QJsonValue& key : text("hostKeys").toArray()) {
        if (!key.isString()) {
            return std::nullopt;
        }
        hostKeys.append(key.toString());
    }
    // Filled by position: the order must follow the struct's declaration, as swapped strings would
    // still compile.
    return TailscaleSSHPresentedSession { identifier, text("endpointTag").toString(), text("hostName").toString(),
        text("peerAddress").toString(), text("username").toString(), text("terminalType").toString(), hostKeys, text("forwardAgent").toBool() };
}

// Parameters are taken by value so that they live in the coroutine frame across the awaits.
QCoro::Task<TailscaleSSHPresentedSession> TailscaleSSHPresentedSession::quickConnect(QString endpointTag, QString hostName,
    QString peerAddress, QString stableID, QStringList hostKeys)
{
    const auto usernames = co_await SharedPreferences::tailscaleSSHRememberedUsernames.getAsync();
    const auto terminalTypes = co_await SharedPreferences::tailscaleSSHRememberedTerminalTypes.getAsync();
    const bool forwardAgent = co_await SharedPreferences::tailscaleSSHForwardAgent.getAsync();
    // A peer with no entry gives an empty string, which selects the default below, as a stored
    // empty one does.
    const QString username = usernames.value(stableID);
    const QString terminalType = terminalTypes.value(stableID);
    co_return TailscaleSSHPresentedSession { QUuid::createUuid(), endpointTag, hostName, peerAddress,
        username.isEmpty() ? defaultUsername : username, terminalType.isEmpty() ? defaultTerminalType : terminalType, hostKeys, forwardAgent };
}

size_t qHash(const TailscaleSSHPresentedSession& session, size_t seed)
{
    // A field added to the struct belongs here as well. Host keys count in order, so the lists A,
    // B and B, A make unequal sessions.
    return qHashMulti(seed, session.identifier, session.endpointTag, session.hostName, session.peerAddress, session.username,
        session.terminalType, session.hostKeys, session.forwardAgent);
}

} // namespace kelvra
