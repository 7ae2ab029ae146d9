/*
 * Checks which VLESS links parse() accepts and what it makes of them, and which message comes with
 * a refusal. Both tests walk a table: an accepted row edits a baseline that the parsed link must
 * equal, a refused row gives the expected message. link() builds links around one UUID and one
 * small Reality query, so a row shows just the part it varies. Each row runs under its own trace
 * name, and a wrong result does not stop the rows after it.
 */
#include "ApplicationLibrary/catalog/KelvraVlessToRoziRudConverter.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kelvra;

namespace {

const QString U = QStringLiteral("3f2a9c1e-7b4d-4e8a-9c21-5d6e7f8a9b0c");
// The least a link needs, since dropping security, sni or pbk gets it refused. Rows append
// "&name=value"; a name already in here then occurs twice and the appended value counts. pbk has
// to stay last: the row with the combining mark expects text behind the query to end up in the
// key.
const QString Reality = QStringLiteral("security=reality&sni=www.example.com&pbk=PBK");

// Joins the pieces without escaping, so a row writes its own percent escapes. The question mark is
// there even for an empty query; rows with another scheme, no at sign or no query spell out the
// link themselves.
QString link(const QString& authority, const QString& query = Reality, const QString& user = U)
{
    return QStringLiteral("vless://") + user + QLatin1Char('@') + authority + QLatin1Char('?') + query;
}

// The result for link("host.example"). The link supplies uuid, host, sni and publicKey; port 443,
// tag "proxy" and fingerprint "chrome" are the parser's defaults. flow, shortId and alpn stay as a
// new ParsedVlessUri has them, so a row whose link gives one of them a value must set that field.
ParsedVlessUri expectedDefaults()
{
    ParsedVlessUri parsed;
    parsed.uuid = U;
    parsed.host = QStringLiteral("host.example");
    parsed.port = 443;
    parsed.tag = QStringLiteral("proxy");
    parsed.sni = QStringLiteral("www.example.com");
    parsed.publicKey = QStringLiteral("PBK");
    parsed.fingerprint = QStringLiteral("chrome");
    return parsed;
}

// expect changes a fresh baseline in place and names only the fields in which the link differs; an
// empty lambda demands exactly the baseline.
struct Accepted {
    const char* name;
    QString link;
    std::function<void(ParsedVlessUri&)> expect;
};

// message is compared as a whole, not as a part, so rewording an error in the converter breaks its
// rows here.
struct Refused {
    const char* name;
    QString link;
    const char* message;
};

} // namespace

// The tag rows show that decoding is all or nothing: "%20Germany%201%0A" is decoded and then
// trimmed to "Germany 1", but in "a%FFb%20c" the invalid byte leaves even the valid %20 undecoded.
// A tag with nothing left after trimming falls back to "proxy".
TEST(VlessLinkParser, AcceptsEveryFormOfASupportedLink)
{
    const QString host = QStringLiteral("host.example");
    // "&security=REALITY" behind the base query is the value in force, so the capitals are really
    // tested. In the last row the "#" forms one character with the combining mark after it and
    // starts no fragment: the tag stays "proxy" and the text joins the last query value, pbk.
    const std::vector<Accepted> cases = {
        { "minimal link gets every default", link(host), [](ParsedVlessUri&) {} },
        { "scheme in capitals, UUID case kept",
            QStringLiteral("VLESS://") + U.toUpper() + QStringLiteral("@host.example?") + Reality,
            [](ParsedVlessUri& p) { p.uuid = U.toUpper(); } },
        { "highest port", link(QStringLiteral("host.example:65535")), [](ParsedVlessUri& p) { p.port = 65535; } },
        { "leading zeros in the port", link(QStringLiteral("host.example:00443")), [](ParsedVlessUri&) {} },
        { "IPv4 host", link(QStringLiteral("203.0.113.7:8443")),
            [](ParsedVlessUri& p) { p.host = QStringLiteral("203.0.113.7"); p.port = 8443; } },
        { "bracketed IPv6 with port", link(QStringLiteral("[2001:db8::1]:8443")),
            [](ParsedVlessUri& p) { p.host = QStringLiteral("2001:db8::1"); p.port = 8443; } },
        { "bracketed IPv6 without port", link(QStringLiteral("[2001:db8::1]")),
            [](ParsedVlessUri& p) { p.host = QStringLiteral("2001:db8::1"); } },
        { "fragment is decoded and trimmed", link(host) + QStringLiteral("#%20Germany%201%0A"),
            [](ParsedVlessUri& p) { p.tag = QStringLiteral("Germany 1"); } },
        { "fragment of escaped blanks is proxy", link(host) + QStringLiteral("#%20%20"), [](ParsedVlessUri&) {} },
        { "empty fragment is proxy", link(host) + QStringLiteral("#"), [](ParsedVlessUri&) {} },
        { "malformed escape is only trimmed", link(host) + QStringLiteral("# 100%zz Name "),
            [](ParsedVlessUri& p) { p.tag = QStringLiteral("100%zz Name"); } },
        { "escape that is not UTF-8 stays", link(host) + QStringLiteral("#a%FFb%20c"),
            [](ParsedVlessUri& p) { p.tag = QStringLiteral("a%FFb%20c"); } },
        { "plus is never a blank", link(host) + QStringLiteral("#a+b"), [](ParsedVlessUri& p) { p.tag = QStringLiteral("a+b"); } },
        { "non-ASCII fragment", link(host) + QStringLiteral("#%D0%93%D0%B5%D1%80%D0%BC%D0%B0%D0%BD%D0%B8%D1%8F"),
            [](ParsedVlessUri& p) { p.tag = QStringLiteral("Германия"); } },
        { "at signs in query and fragment do not move the user part",
            link(host, Reality + QStringLiteral("&note=a@b")) + QStringLiteral("#me@home"),
            [](ParsedVlessUri& p) { p.tag = QStringLiteral("me@home"); } },
        { "transport words in capitals",
            link(host, Reality + QStringLiteral("&security=REALITY&type=TCP&headerType=NONE&encryption=None")),
            [](ParsedVlessUri&) {} },
        { "raw transport", link(host, Reality + QStringLiteral("&type=raw")), [](ParsedVlessUri&) {} },
        { "vision flow", link(host, Reality + QStringLiteral("&flow=xtls-rprx-vision")),
            [](ParsedVlessUri& p) { p.flow = QStringLiteral("xtls-rprx-vision"); } },
        { "short id and fingerprint are trimmed", link(host, Reality + QStringLiteral("&sid=%20ab12%20&fp=%20firefox")),
            [](ParsedVlessUri& p) {
                // "%20ab12%20" is decoded first and trimmed after; trimming the raw text would
                // leave the blanks in.
                p.shortId = QStringLiteral("ab12");
                p.fingerprint = QStringLiteral("firefox");
            } },
        { "empty fp piece is ignored", link(host, Reality + QStringLiteral("&fp=")), [](ParsedVlessUri&) {} },
        { "fp of escaped blanks is chrome", link(host, Reality + QStringLiteral("&fp=%20%20")), [](ParsedVlessUri&) {} },
        { "alpn drops empty items, keeps order and duplicates", link(host, Reality + QStringLiteral("&alpn=h2,,%20http%2F1.1%20,h2")),
            [](ParsedVlessUri& p) { p.alpn = { QStringLiteral("h2"), QStringLiteral("http/1.1"), QStringLiteral("h2") }; } },
        { "escaped comma separates alpn names", link(host, Reality + QStringLiteral("&alpn=h2%2Ch3")),
            [](ParsedVlessUri& p) { p.alpn = { QStringLiteral("h2"), QStringLiteral("h3") }; } },
        { "alpn piece without value gives no names", link(host, Reality + QStringLiteral("&alpn=")), [](ParsedVlessUri&) {} },
        { "last occurrence of a parameter wins", link(host, Reality + QStringLiteral("&sni=second.example")),
            [](ParsedVlessUri& p) { p.sni = QStringLiteral("second.example"); } },
        { "value may contain equals signs", link(host, QStringLiteral("security=reality&sni=s.example&pbk=abc==")),
            [](ParsedVlessUri& p) {
                p.sni = QStringLiteral("s.example");
                // Only the first equals sign separates: "pbk=abc==" is the name pbk with the value
                // "abc==".
                p.publicKey = QStringLiteral("abc==");
            } },
        { "names are percent-decoded, stray pieces ignored",
            link(host, QStringLiteral("&&security=reality&s%6Ei=s.example&junk&=x&pbk=KEY&")),
            [](ParsedVlessUri& p) {
                // "s%6Ei" decodes to "sni". The pieces "junk" (no equals sign), "=x" (no name) and
                // the empty ones between ampersands are skipped and do not fail the link.
                p.sni = QStringLiteral("s.example");
                p.publicKey = QStringLiteral("KEY");
            } },
        { "a hash fused with a combining mark is no fragment", link(host) + QString::fromUtf8("#\u0301x"),
            [](ParsedVlessUri& p) { p.publicKey = QString::fromUtf8("PBK#\u0301x"); } },
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, or one row's edits would carry over into the next.
        ParsedVlessUri expected = expectedDefaults();
        c.expect(expected);
        // A refusal is caught and counted against this row; left to escape, it would end the test
        // with the later rows unchecked.
        try {
            EXPECT_EQ(KelvraVlessToRoziRudConverter::parse(c.link), expected);
        } catch (const KelvraVlessParseException& error) {
            ADD_FAILURE() << "refused: " << error.message().toStdString();
        }
    }
}

// Rows with two faults fix the order of the checks. "type=ws&sni=s&pbk=k" lacks security and has a
// wrong transport, and is refused for security; "security=reality" lacks sni and pbk, and sni is
// named; ":" has neither host nor port and is refused for the host. Moving a check in the parser
// changes the message such a link gets.
TEST(VlessLinkParser, RefusesWithTheMessageOfTheFirstBrokenRule)
{
    const std::vector<Refused> cases = {
        { "other scheme", QStringLiteral("https://") + U + QStringLiteral("@h.example?") + Reality, "Invalid VLESS URI scheme" },
        { "leading blank", QStringLiteral(" ") + link(QStringLiteral("h.example")), "Invalid VLESS URI scheme" },
        { "too short", QStringLiteral("vless:/"), "Invalid VLESS URI scheme" },
        { "no at sign", QStringLiteral("vless://h.example?") + Reality, "Missing UUID in VLESS URI" },
        { "at sign right after the scheme", QStringLiteral("vless://@h.example?") + Reality, "Missing UUID in VLESS URI" },
        { "at sign only in the fragment", QStringLiteral("vless://h.example?") + Reality + QStringLiteral("#a@b"),
            "Missing UUID in VLESS URI" },
        { "user part is no UUID", link(QStringLiteral("h.example"), Reality, QStringLiteral("user")), "Invalid VLESS UUID" },
        { "UUID in braces", link(QStringLiteral("h.example"), Reality, QLatin1Char('{') + U + QLatin1Char('}')),
            "Invalid VLESS UUID" },
        { "UUID without dashes", link(QStringLiteral("h.example"), Reality, QString(U).remove(QLatin1Char('-'))),
            "Invalid VLESS UUID" },
        { "UUID followed by a line break", link(QStringLiteral("h.example"), Reality, U + QLatin1Char('\n')), "Invalid VLESS UUID" },
        { "two at signs before the host", link(QStringLiteral("x@h.example")), "Invalid VLESS UUID" },
        { "empty authority", link(QString()), "Invalid VLESS host" },
        { "blank in the host", link(QStringLiteral("h .example")), "Invalid VLESS host" },
        { "path after the host", link(QStringLiteral("h.example/")), "Invalid VLESS host" },
        { "empty brackets", link(QStringLiteral("[]:443")), "Invalid VLESS host" },
        { "only a port", link(QStringLiteral(":443")), "Invalid VLESS host" },
        { "only a colon", link(QStringLiteral(":")), "Invalid VLESS host" },
        { "unclosed bracket", link(QStringLiteral("[2001:db8::1:443")), "Invalid VLESS URI" },
        { "junk after the bracket", link(QStringLiteral("[2001:db8::1]443")), "Invalid VLESS authority" },
        { "unbracketed IPv6", link(QStringLiteral("2001:db8::1")), "IPv6 VLESS hosts must use brackets" },
        { "empty port", link(QStringLiteral("h.example:")), "Invalid VLESS port" },
        { "empty port after brackets", link(QStringLiteral("[::1]:")), "Invalid VLESS port" },
        { "port 0", link(QStringLiteral("h.example:0")), "Invalid VLESS port" },
        { "port 65536", link(QStringLiteral("h.example:65536")), "Invalid VLESS port" },
        { "huge port", link(QStringLiteral("h.example:99999999999999999999999")), "Invalid VLESS port" },
        { "port with plus", link(QStringLiteral("h.example:+443")), "Invalid VLESS port" },
        { "port with a letter", link(QStringLiteral("h.example:44a")), "Invalid VLESS port" },
        { "port in other digits", link(QString::fromUtf8("h.example:\u0664\u0664\u0663")), "Invalid VLESS port" },
        { "no query at all", QStringLiteral("vless://") + U + QStringLiteral("@h.example"), "Only VLESS Reality is supported" },
        { "TLS instead of Reality", link(QStringLiteral("h.example"), QStringLiteral("security=tls&sni=s&pbk=k")),
            "Only VLESS Reality is supported" },
        { "security checked before transport", link(QStringLiteral("h.example"), QStringLiteral("type=ws&sni=s&pbk=k")),
            "Only VLESS Reality is supported" },
        { "websocket transport", link(QStringLiteral("h.example"), Reality + QStringLiteral("&type=ws")),
            "Unsupported VLESS transport" },
        { "grpc transport", link(QStringLiteral("h.example"), Reality + QStringLiteral("&type=GRPC")),
            "Unsupported VLESS transport" },
        { "HTTP header", link(QStringLiteral("h.example"), Reality + QStringLiteral("&headerType=http")),
            "Unsupported VLESS TCP header or encryption" },
        { "encryption", link(QStringLiteral("h.example"), Reality + QStringLiteral("&encryption=aes-128-gcm")),
            "Unsupported VLESS TCP header or encryption" },
        { "flow in capitals", link(QStringLiteral("h.example"), Reality + QStringLiteral("&flow=XTLS-RPRX-VISION")),
            "Unsupported VLESS flow" },
        { "other flow", link(QStringLiteral("h.example"), Reality + QStringLiteral("&flow=xtls-rprx-direct")),
            "Unsupported VLESS flow" },
        { "sni and pbk missing", link(QStringLiteral("h.example"), QStringLiteral("security=reality")),
            "Missing Reality parameter (sni)" },
        { "blank sni", link(QStringLiteral("h.example"), QStringLiteral("security=reality&sni=%20&pbk=k")),
            "Missing Reality parameter (sni)" },
        { "pbk missing", link(QStringLiteral("h.example"), QStringLiteral("security=reality&sni=s.example")),
            "Missing Reality parameter (pbk)" },
        { "blank pbk", link(QStringLiteral("h.example"), QStringLiteral("security=reality&sni=s.example&pbk=%09")),
            "Missing Reality parameter (pbk)" },
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            KelvraVlessToRoziRudConverter::parse(c.link);
            // Reached only if parse() returned; the failure is recorded and the loop goes on to
            // the next row.
            ADD_FAILURE() << "accepted";
        } catch (const KelvraVlessParseException& error) {
            // As a std::string the message is compared by content; two char pointers would be
            // compared by address.
            EXPECT_EQ(error.message().toStdString(), c.message);
            EXPECT_EQ(error.description(), error.message());
        }
    }
}
