/*
 * Encodes and decodes STUN binding messages as byte arrays, without any network access of its own.
 * The builders gather the attributes first and put the header in front last, because it states
 * their total length. Parsing runs the other way and rejects the whole datagram as soon as a
 * length or a known address does not fit. The mapped address travels XORed with a mask made from
 * the cookie and the transaction id, while the origin and other addresses travel plain.
 */
#include "Library/engine/ZovavuSTUNMessage.h"

#include <QRandomGenerator>
#include <QtEndian>

namespace kelvra::ZovavuSTUNMessage {
namespace {

void appendU16(QByteArray& out, quint16 value)
{
    out.append(char(value >> 8));
    out.append(char(value & 0xff));
}

void appendU32(QByteArray& out, quint32 value)
{
    appendU16(out, quint16(value >> 16));
    appendU16(out, quint16(value & 0xffff));
}

// Neither reader checks bounds, so callers must have made sure that the two or four bytes at the
// offset exist.
quint16 readU16(const QByteArray& in, int at) { return qFromBigEndian<quint16>(in.constData() + at); }
quint32 readU32(const QByteArray& in, int at) { return qFromBigEndian<quint32>(in.constData() + at); }

// The length field counts the attributes only, not the header. The transaction id is copied as it
// is, so an id of another size would shift everything behind it.
QByteArray header(quint16 type, const QByteArray& transactionID, const QByteArray& attributes)
{
    QByteArray out;
    appendU16(out, type);
    appendU16(out, quint16(attributes.size()));
    appendU32(out, magicCookie);
    out.append(transactionID);
    out.append(attributes);
    return out;
}

// The length field holds the unpadded size, while zeros fill the attribute up to a multiple of
// four: a 5-byte value takes 4 + 5 = 9 bytes and gets 3 more. Padding goes by the size of the
// whole buffer, so it must start out aligned.
void appendAttribute(QByteArray& out, quint16 type, const QByteArray& value)
{
    appendU16(out, type);
    appendU16(out, quint16(value.size()));
    out.append(value);
    while (out.size() % 4 != 0) {
        out.append('\0');
    }
}

// The XOR mask of an address: the cookie, followed for IPv6 by the transaction id.
QByteArray xorMask(const QByteArray& transactionID)
{
    QByteArray mask;
    appendU32(mask, magicCookie);
    mask.append(transactionID);
    return mask;
}

QByteArray addressValue(const Endpoint& endpoint, const QByteArray* xorWith)
{
    QByteArray value;
    const bool v4 = endpoint.address.protocol() == QAbstractSocket::IPv4Protocol;
    value.append('\0');
    value.append(char(v4 ? 1 : 2));
    // The port is XORed with the upper half of the cookie: with STUN's 0x2112A442, port 3478
    // (0x0D96) is sent as 0x2C84.
    appendU16(value, xorWith ? quint16(endpoint.port ^ (magicCookie >> 16)) : endpoint.port);
    QByteArray raw;
    if (v4) {
        appendU32(raw, endpoint.address.toIPv4Address());
    } else {
        const Q_IPV6ADDR v6 = endpoint.address.toIPv6Address();
        raw = QByteArray(reinterpret_cast<const char*>(v6.c), 16);
    }
    // IPv4 uses just the cookie part of the mask, IPv6 its full 16 bytes; without a mask the loop
    // does not run.
    for (int i = 0; xorWith && i < raw.size(); ++i) {
        raw[i] = char(raw[i] ^ (*xorWith)[i]);
    }
    value.append(raw);
    return value;
}

std::optional<Endpoint> parseAddress(const QByteArray& value, const QByteArray* xorWith)
{
    if (value.size() < 4) {
        return std::nullopt;
    }
    const int family = quint8(value[1]);
    const int length = family == 1 ? 4 : family == 2 ? 16 : -1;
    // The exact size, 8 bytes for IPv4 and 20 for IPv6, also keeps the XOR loop below within the
    // mask.
    if (length < 0 || value.size() != 4 + length) {
        return std::nullopt;
    }
    Endpoint endpoint;
    endpoint.port = readU16(value, 2);
    QByteArray raw = value.mid(4);
    if (xorWith) {
        // XOR undoes itself, so the step that hid the port also restores it.
        endpoint.port ^= quint16(magicCookie >> 16);
        for (int i = 0; i < raw.size(); ++i) {
            raw[i] = char(raw[i] ^ (*xorWith)[i]);
        }
    }
    if (family == 1) {
        endpoint.address = QHostAddress(readU32(raw, 0));
    } else {
        endpoint.address = QHostAddress(reinterpret_cast<const quint8*>(raw.constData()));
    }
    return endpoint;
}

} // namespace

QString Endpoint::text() const
{
    // The brackets keep the colons of an IPv6 address apart from the one before the port, as in
    // "[::1]:3478".
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                                                                            : address.toString();
    return host + QLatin1Char(':') + QString::number(port);
}

QByteArray newTransactionID()
{
    QByteArray id(transactionIDSize, '\0');
    // The range is counted in 32-bit words, not bytes, hence the division by four.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(id.data()), transactionIDSize / 4);
    return id;
}

QByteArray request(const QByteArray& transactionID, quint32 changeFlags)
{
    QByteArray attributes;
    // Without flags the attribute is left out, and the request is a bare header with length 0.
    if (changeFlags != 0) {
        QByteArray value;
        appendU32(value, changeFlags);
        appendAttribute(attributes, changeRequest, value);
    }
    return header(bindingRequest, transactionID, attributes);
}

QByteArray response(const QByteArray& transactionID, const Endpoint& mapped, const Endpoint& origin, const std::optional<Endpoint>& other)
{
    const QByteArray mask = xorMask(transactionID);
    QByteArray attributes;
    appendAttribute(attributes, xorMappedAddress, addressValue(mapped, &mask));
    appendAttribute(attributes, responseOrigin, addressValue(origin, nullptr));
    if (other) {
        appendAttribute(attributes, otherAddress, addressValue(*other, nullptr));
    }
    return header(bindingSuccess, transactionID, attributes);
}

std::optional<Message> parse(const QByteArray& datagram)
{
    // The size check comes first because the reads below use fixed offsets. A STUN message starts
    // with two zero bits, which tells it from other traffic on the same port.
    if (datagram.size() < headerSize || (quint8(datagram[0]) & 0xc0) != 0) {
        return std::nullopt;
    }
    const int length = readU16(datagram, 2);
    // The stated length must match the datagram exactly, so both truncated messages and trailing
    // bytes are refused.
    if (length % 4 != 0 || headerSize + length != datagram.size() || readU32(datagram, 4) != magicCookie) {
        return std::nullopt;
    }
    Message message;
    message.type = readU16(datagram, 0);
    message.transactionID = datagram.mid(8, transactionIDSize);
    const QByteArray mask = xorMask(message.transactionID);
    std::optional<Endpoint> plainMapped;
    for (int at = headerSize; at < datagram.size();) {
        if (datagram.size() - at < 4) {
            return std::nullopt;
        }
        const quint16 type = readU16(datagram, at);
        const int size = readU16(datagram, at + 2);
        // Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
        const int padded = (size + 3) & ~3;
        if (padded > datagram.size() - at - 4) {
            return std::nullopt;
        }
        const QByteArray value = datagram.mid(at + 4, size);
        // A malformed address is thrown so that one catch below can reject the datagram; the
        // exception does not leave this function.
        const auto address = [&](const QByteArray* xorWith) -> std::optional<Endpoint> {
            auto endpoint = parseAddress(value, xorWith);
            if (!endpoint) {
                throw std::invalid_argument("bad address");
            }
            return endpoint;
        };
        try {
            switch (type) {
            case xorMappedAddress:
                message.mapped = address(&mask);
                break;
            case mappedAddress:
                plainMapped = address(nullptr);
                break;
            case responseOrigin:
                message.origin = address(nullptr);
                break;
            case otherAddress:
                message.other = address(nullptr);
                break;
            case changeRequest:
                if (size != 4) {
                    return std::nullopt;
                }
                message.changeFlags = readU32(value, 0);
                break;
            // Unknown attributes are skipped by their length. When a known one is repeated, the
            // later value replaces the earlier.
            default:
                break;
            }
        } catch (const std::invalid_argument&) {
            return std::nullopt;
        }
        at += 4 + padded;
    }
    // The plain address counts only when no XORed one was found, in whichever order the two
    // arrived.
    if (!message.mapped) {
        message.mapped = plainMapped;
    }
    return message;
}

} // namespace kelvra::ZovavuSTUNMessage
