/*
 * Cuts a VLESS link apart from its end inwards and builds the engine configuration from the parts.
 * parse() takes off the fragment, then the query, and splits the rest at the last "@" into UUID
 * and authority; the first broken rule ends it through refuse(). configurationJSON() feeds the
 * result to configuration() and writes it as text. isConnectableVlessUri() runs the same parser,
 * so a link it accepts is one that configurationJSON() can parse.
 */
#include "ApplicationLibrary/catalog/KelvraVlessToRoziRudConverter.h"

#include "ApplicationLibrary/catalog/KelvraGraphemeText.h"
#include "Library/core/CanonicalJson.h"
#include "Library/core/JsonBuild.h"
#include "Library/core/PercentDecoding.h"
#include "Library/core/UuidText.h"


#include <algorithm>

#include <nlohmann/json.hpp>

namespace kelvra::KelvraVlessToRoziRudConverter {
namespace {

using JsonBuild::array;
using JsonBuild::object;

const QString kVisionFlow = QStringLiteral("xtls-rprx-vision");

[[noreturn]] void refuse(const char* message)
{
    throw KelvraVlessParseException(QString::fromLatin1(message));
}

// Trims after decoding, so encoded spaces at either end go too.
QString decodedAndTrimmed(const QString& text) { return PercentDecoding::decodeOrKeep(text).trimmed(); }

// Only the digits 0 to 9 pass, so a sign or a space is refused; leading zeros are harmless, "0443"
// gives 443.
qint64 parsePort(const QString& text)
{
    if (text.isEmpty()) {
        refuse("Invalid VLESS port");
    }
    qint64 value = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            refuse("Invalid VLESS port");
        }
        value = value * 10 + (c.unicode() - '0');
        // Tested after each digit, so a long run of digits is refused before value can overflow:
        // 65536 fails at its last digit, when 6553 * 10 + 6 passes the limit.
        if (value > 65535) {
            refuse("Invalid VLESS port");
        }
    }
    if (value < 1) {
        refuse("Invalid VLESS port");
    }
    return value;
}

// The default port stands when the authority names none.
struct HostAndPort {
    QString host;
    qint64 port = 443;
};

// The caller has seen the opening bracket, so the host starts at index 1. For "[::1]:8443" close
// is 4, the host is the 3 characters from index 1 and the port text starts at index 6.
HostAndPort parseBracketedAuthority(const QString& authority)
{
    const qsizetype close = KelvraGraphemeText::indexOf(authority, QLatin1Char(']'));
    if (close < 0) {
        refuse("Invalid VLESS URI");
    }
    HostAndPort result { authority.mid(1, close - 1) };
    // "[]" names no host at all.
    if (result.host.isEmpty()) {
        refuse("Invalid VLESS host");
    }
    if (close == authority.size() - 1) {
        return result;
    }
    // Something follows the bracket at this point, so close + 1 is in range; it must be the colon
    // of a port.
    if (authority[close + 1] != QLatin1Char(':') || !KelvraGraphemeText::isBoundary(authority, close + 2)) {
        refuse("Invalid VLESS authority");
    }
    result.port = parsePort(authority.mid(close + 2));
    return result;
}

HostAndPort parseAuthority(const QString& authority)
{
    // A slash is refused wherever it stands, so "example.com:443/" is no valid authority either.
    if (authority.isEmpty() || authority.contains(QLatin1Char('/'))
        || std::any_of(authority.begin(), authority.end(), [](QChar c) { return c.isSpace(); })) {
        refuse("Invalid VLESS host");
    }
    if (authority.startsWith(QLatin1Char('['))) {
        return parseBracketedAuthority(authority);
    }
    // Without brackets nothing tells which colon starts the port, so two or more are refused
    // before the split below.
    if (authority.count(QLatin1Char(':')) >= 2) {
        refuse("IPv6 VLESS hosts must use brackets");
    }
    const qsizetype colon = KelvraGraphemeText::lastIndexOf(authority, QLatin1Char(':'));
    if (colon < 0) {
        return { authority };
    }
    // ":443" names only a port.
    if (colon == 0) {
        refuse("Invalid VLESS host");
    }
    // "example.com:8443" splits at 11 into the name and 8443; "example.com:" leaves an empty port,
    // which parsePort refuses.
    return { authority.left(colon), parsePort(authority.mid(colon + 1)) };
}

// Name → value of the query; the last occurrence of a name wins. A list, searched from
// the end: a link has about ten parameters, and a hash table of them was a third of the parse.
class QueryParameters {
public:
    void insert(QString name, QString value) { m_entries.append({ std::move(name), std::move(value) }); }
    // An absent name gives an empty string, so callers treat absent and empty alike. Names match
    // in exact letter case.
    QString value(QAnyStringView name) const
    {
        const auto it = std::find_if(m_entries.crbegin(), m_entries.crend(), [&](const auto& entry) { return QAnyStringView::equal(entry.first, name); });
        return it == m_entries.crend() ? QString() : it->second;
    }

private:
    QList<std::pair<QString, QString>> m_entries;
};

QueryParameters parseQuery(const QString& query)
{
    QueryParameters parameters;
    // Splitting comes before decoding, so an encoded "&" or "=" stays part of its name or value. A
    // piece lacking a name or a value is dropped: a later "sid=" does not override an earlier
    // "sid=ab".
    for (const QString& piece : KelvraGraphemeText::splitSkippingEmpty(query, QLatin1Char('&'))) {
        const QStringList parts = KelvraGraphemeText::splitSkippingEmpty(piece, QLatin1Char('='), 1);
        if (parts.size() == 2) {
            parameters.insert(PercentDecoding::decodeOrKeep(parts[0]), PercentDecoding::decodeOrKeep(parts[1]));
        }
    }
    return parameters;
}

void checkTransport(const QueryParameters& parameters)
{
    // Unlike the parameters below, this one must be present: an empty value is refused too.
    if (parameters.value(QStringLiteral("security")).toLower() != QLatin1String("reality")) {
        refuse("Only VLESS Reality is supported");
    }
    const QString type = parameters.value(QStringLiteral("type")).toLower();
    if (!type.isEmpty() && type != QLatin1String("tcp") && type != QLatin1String("raw")) {
        refuse("Unsupported VLESS transport");
    }
    for (const char* name : { "headerType", "encryption" }) {
        const QString value = parameters.value(QLatin1String(name)).toLower();
        if (!value.isEmpty() && value != QLatin1String("none")) {
            refuse("Unsupported VLESS TCP header or encryption");
        }
    }
}

QStringList parseAlpn(const QString& value)
{
    QStringList names;
    // Blank entries are dropped after trimming: "h2, ,http/1.1" gives two names.
    for (const QString& piece : KelvraGraphemeText::splitSkippingEmpty(value, QLatin1Char(','))) {
        const QString name = piece.trimmed();
        if (!name.isEmpty()) {
            names.append(name);
        }
    }
    return names;
}

void readParameters(const QString& query, ParsedVlessUri& parsed)
{
    const QueryParameters parameters = parseQuery(query);
    // Runs before the single values are read, so a link of another kind is refused for its
    // transport and not for a missing sni or pbk.
    checkTransport(parameters);

    // The flow is neither trimmed nor lower-cased; it must match exactly or be empty.
    parsed.flow = parameters.value(QStringLiteral("flow"));
    if (!parsed.flow.isEmpty() && parsed.flow != kVisionFlow) {
        refuse("Unsupported VLESS flow");
    }
    parsed.sni = parameters.value(QStringLiteral("sni")).trimmed();
    if (parsed.sni.isEmpty()) {
        refuse("Missing Reality parameter (sni)");
    }
    parsed.publicKey = parameters.value(QStringLiteral("pbk")).trimmed();
    if (parsed.publicKey.isEmpty()) {
        refuse("Missing Reality parameter (pbk)");
    }
    // The short ID may be empty and then goes into the configuration as an empty string, whereas
    // sni and pbk are required.
    parsed.shortId = parameters.value(QStringLiteral("sid")).trimmed();
    parsed.fingerprint = parameters.value(QStringLiteral("fp")).trimmed();
    if (parsed.fingerprint.isEmpty()) {
        parsed.fingerprint = QStringLiteral("chrome");
    }
    parsed.alpn = parseAlpn(parameters.value(QStringLiteral("alpn")));
}

nlohmann::json vlessOutbound(const ParsedVlessUri& parsed)
{
    nlohmann::json tls = object("enabled", true, "server_name", parsed.sni.toStdString(), "utls",
        object("enabled", true, "fingerprint", parsed.fingerprint.toStdString()), "reality",
        object("enabled", true, "public_key", parsed.publicKey.toStdString(), "short_id", parsed.shortId.toStdString()));
    // The "alpn" key is left out when the link names no protocol.
    if (!parsed.alpn.isEmpty()) {
        nlohmann::json alpn = nlohmann::json::array();
        for (const QString& name : parsed.alpn) {
            alpn.push_back(name.toStdString());
        }
        tls["alpn"] = std::move(alpn);
    }
    // The server's own name is resolved by the "local" DNS server: "cloudflare" is reached through
    // this very outbound, so using it would need the connection before its address is known.
    return object("type", "vless", "tag", "proxy", "server", parsed.host.toStdString(), "server_port", parsed.port, "uuid",
        parsed.uuid.toStdString(), "flow", parsed.flow.toStdString(), "tls", std::move(tls), "domain_resolver", "local");
}

} // namespace

ParsedVlessUri parse(const QString& link)
{
    constexpr qsizetype schemeLength = 8;
    // The scheme may be in any letter case. A text shorter than 8 characters fails the comparison,
    // so mid() below starts within the link.
    if (link.left(schemeLength).toLower() != QLatin1String("vless://") || !KelvraGraphemeText::isBoundary(link, schemeLength)) {
        refuse("Invalid VLESS URI scheme");
    }
    QString remainder = link.mid(schemeLength);
    ParsedVlessUri parsed;

    parsed.tag = QStringLiteral("proxy");
    // The fragment goes first, because a "?" or "@" in a server's display name would otherwise be
    // taken for a separator.
    if (const qsizetype hash = KelvraGraphemeText::indexOf(remainder, QLatin1Char('#')); hash >= 0) {
        const QString tag = decodedAndTrimmed(remainder.mid(hash + 1));
        if (!tag.isEmpty()) {
            parsed.tag = tag;
        }
        remainder.truncate(hash);
    }

    QString query;
    // The query must be off before the search for "@", which takes the last one and could
    // otherwise find it inside a parameter.
    if (const qsizetype question = KelvraGraphemeText::indexOf(remainder, QLatin1Char('?')); question >= 0) {
        query = remainder.mid(question + 1);
        remainder.truncate(question);
    }

    const qsizetype at = KelvraGraphemeText::lastIndexOf(remainder, QLatin1Char('@'));
    // Covers both a missing "@" and one with nothing before it.
    if (at <= 0) {
        refuse("Missing UUID in VLESS URI");
    }
    parsed.uuid = remainder.left(at);
    if (!UuidText::isUuid(parsed.uuid)) {
        refuse("Invalid VLESS UUID");
    }

    const HostAndPort endpoint = parseAuthority(remainder.mid(at + 1));
    parsed.host = endpoint.host;
    parsed.port = endpoint.port;

    readParameters(query, parsed);
    return parsed;
}

nlohmann::json configuration(const ParsedVlessUri& parsed)
{
    // The tags tie the sections together: "proxy" is the DNS detour and the final route,
    // "cloudflare" the final DNS server, "block" the target for UDP port 443, which QUIC uses.
    // Renaming a tag means changing each place that refers to it.
    return object("log", object("level", "info"),
        "dns",
        object("servers",
            array(object("type", "local", "tag", "local"),
                object("type", "https", "tag", "cloudflare", "server", "1.1.1.1", "server_port", 443, "path", "/dns-query", "detour",
                    "proxy")),
            "rules", nlohmann::json::array(), "final", "cloudflare"),
        "inbounds",
        array(object("type", "tun", "tag", "tun-in", "address", array("172.19.0.1/30", "fdfe:dcba:9876::1/126"), "auto_route", true)),
        "outbounds",
        array(vlessOutbound(parsed), object("type", "direct", "tag", "direct"), object("type", "block", "tag", "block")),
        "route",
        object("auto_detect_interface", true, "rules",
            array(object("port", 53, "action", "hijack-dns"), object("network", "udp", "port", 443, "outbound", "block")), "final",
            "proxy"));
}

QString configurationJSON(const QString& link)
{
    // Trimmed here because parse() compares the scheme from the first character and would refuse a
    // leading space.
    return CanonicalJson::writeText(configuration(parse(link.trimmed())));
}

} // namespace kelvra::KelvraVlessToRoziRudConverter

namespace kelvra {

bool isConnectableVlessUri(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return false;
    }
    // Only the parser's refusal means false; another exception passes through to the caller.
    try {
        KelvraVlessToRoziRudConverter::parse(trimmed);
        return true;
    } catch (const KelvraVlessParseException&) {
        return false;
    }
}

} // namespace kelvra
