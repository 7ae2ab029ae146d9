#pragma once
// STUN messages (RFC 5389/8489, with the RFC 5780 attributes) as the STUN test and its
// loopback server use them: a Binding request with an optional CHANGE-REQUEST, and answers
// carrying the mapped, origin and other addresses.

#include <QByteArray>
#include <QHostAddress>

#include <optional>

namespace kelvra::ZovavuSTUNMessage {

inline constexpr quint16 bindingRequest = 0x0001;
inline constexpr quint16 bindingSuccess = 0x0101;
inline constexpr quint32 magicCookie = 0x2112A442;
inline constexpr int headerSize = 20;
inline constexpr int transactionIDSize = 12;

inline constexpr quint16 mappedAddress = 0x0001;
inline constexpr quint16 changeRequest = 0x0003;
inline constexpr quint16 xorMappedAddress = 0x0020;
inline constexpr quint16 responseOrigin = 0x802b;
inline constexpr quint16 otherAddress = 0x802c;

inline constexpr quint32 changeIP = 0x04;
inline constexpr quint32 changePort = 0x02;

struct Endpoint {
    QHostAddress address;
    quint16 port = 0;

    bool operator==(const Endpoint& other) const { return address.isEqual(other.address, QHostAddress::TolerantConversion) && port == other.port; }
    // "1.2.3.4:5", "[::1]:5".
    QString text() const;
};

struct Message {
    quint16 type = 0;
    QByteArray transactionID;
    std::optional<Endpoint> mapped; // XOR-MAPPED-ADDRESS, else MAPPED-ADDRESS
    std::optional<Endpoint> origin;
    std::optional<Endpoint> other;
    quint32 changeFlags = 0;
};

QByteArray newTransactionID();
QByteArray request(const QByteArray& transactionID, quint32 changeFlags = 0);
QByteArray response(const QByteArray& transactionID, const Endpoint& mapped, const Endpoint& origin, const std::optional<Endpoint>& other);
// Nothing for a datagram that is not a well-formed STUN message: a short or oversized
// header length, a wrong cookie, an attribute running past the end, a bad address value.
std::optional<Message> parse(const QByteArray& datagram);

} // namespace kelvra::ZovavuSTUNMessage
