/*
 * Turns what a user types as a server address into one normal form, and reads host, port and
 * display name back from a server's url. validateURL trims the text, checks the scheme and cuts
 * out the authority; parseAuthority splits that into host and port, and normalizedHost checks and
 * rewrites the host. The first failed step throws. The result has its port written out, so a later
 * change of the default port does not alter it.
 */
#include "Library/storage/RemoteServer.h"

#include "Library/storage/RemoteServerError.h"
#include "Library/storage/UserDefaults.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

namespace kelvra {
namespace {

struct Authority {
    QString host; // without brackets
    bool ipv6 = false;
    quint16 port = 0;
};

// Splits "host[:port]" or "[v6][:port]"; the port text must be decimal digits.
Authority parseAuthority(const QString& authority)
{
    Authority result;
    QString portText;
    bool hasPort = false;
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        if (close < 0) {
            throw RemoteServerError::bracketsMalformed(QStringLiteral("The server's IPv6 address is missing its closing bracket."));
        }
        // For "[::1]:8443" the closing bracket is at index 4, so the host is "::1" and the rest is
        // ":8443".
        result.host = authority.mid(1, close - 1);
        result.ipv6 = true;
        const QString rest = authority.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':'))) {
                throw RemoteServerError::bracketsMalformed(QStringLiteral("The server address has text after its IPv6 address."));
            }
            hasPort = true;
            portText = rest.mid(1);
        }
    } else {
        const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
        if (colon >= 0) {
            // With several colons and no brackets, the last group could be a port or part of an
            // address, so the text is refused rather than guessed at.
            if (authority.indexOf(QLatin1Char(':')) != colon) {
                // Only what could be an address of hex groups hears about brackets; other
                // text with several colons is simply no server address.
                static const QRegularExpression bareIPv6(QStringLiteral("^[0-9A-Fa-f:.]+$"));
                if (bareIPv6.match(authority).hasMatch()) {
                    throw RemoteServerError::bracketsMalformed(QStringLiteral("An IPv6 address must be written in brackets, as in https://[::1]:8443."));
                }
                throw RemoteServerError::hostInvalid(QStringLiteral("This is not a server's URL. Enter one as in https://host:8443."));
            }
            hasPort = true;
            portText = authority.mid(colon + 1);
        }
        result.host = colon >= 0 ? authority.left(colon) : authority;
    }
    // Tested before the port, so ":8443" is reported as having no server; "[]" ends here too.
    if (result.host.isEmpty()) {
        throw RemoteServerError::noServer();
    }
    if (!hasPort) {
        result.port = RemoteServer::defaultPort();
        return result;
    }
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    // Empty, signed or longer text becomes 0, which the range check refuses along with 65536. Five
    // digits at most cannot overflow a uint.
    const uint port = digits.match(portText).hasMatch() ? portText.toUInt() : 0;
    if (port < 1 || port > 65535) {
        throw RemoteServerError::portInvalid();
    }
    result.port = quint16(port);
    return result;
}

// The host in the form to store: a checked IPv6 or IPv4 address, or a DNS name in lower case.
QString normalizedHost(const Authority& authority)
{
    if (authority.ipv6) {
        const QHostAddress address(authority.host);
        if (address.isNull() || address.protocol() != QAbstractSocket::IPv6Protocol) {
            throw RemoteServerError::hostInvalid(QStringLiteral("The text in brackets is not an IPv6 address."));
        }
        // A zone ("%eth0") names an interface of this machine, which a URL cannot carry.
        if (!address.scopeId().isEmpty()) {
            throw RemoteServerError::hostInvalid(QStringLiteral("The server's IPv6 address must not name an interface (\"%\")."));
        }
        // toString gives one spelling of an address, so different ways of writing it end up alike.
        // The brackets are put back because a port follows.
        return QLatin1Char('[') + address.toString().toLower() + QLatin1Char(']');
    }
    static const QRegularExpression ipv4(QStringLiteral("^[0-9.]+$"));
    if (ipv4.match(authority.host).hasMatch()) {
        const QHostAddress address(authority.host);
        if (address.isNull() || address.protocol() != QAbstractSocket::IPv4Protocol) {
            throw RemoteServerError::hostInvalid(QStringLiteral("The server's IPv4 address is not valid."));
        }
        return address.toString();
    }
    // International names become their ASCII form here. toAce gives an empty result for a name it
    // cannot convert, which the check below refuses.
    const QString ace = QString::fromLatin1(QUrl::toAce(authority.host.toLower()));
    // A label has 1 to 63 characters (1 + 61 + 1) and no hyphen at either end; an empty one, as in
    // "a..b", does not match.
    static const QRegularExpression label(QStringLiteral("^[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?$"));
    const QStringList labels = ace.split(QLatin1Char('.'));
    const bool valid = !ace.isEmpty() && ace.size() <= 253
        && std::all_of(labels.begin(), labels.end(), [](const QString& part) { return label.match(part).hasMatch(); });
    if (!valid) {
        throw RemoteServerError::hostInvalid(QStringLiteral("The server's host name is not valid."));
    }
    return ace;
}

} // namespace

QString RemoteServer::displayName() const
{
    if (name && !name->isEmpty()) {
        return *name;
    }
    const QString hostText = host();
    return hostText.isEmpty() ? url : QStringLiteral("%1:%2").arg(hostText, QString::number(port()));
}

QString RemoteServer::host() const
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) {
        return {};
    }
    const QString host = parsed.host();
    // QUrl gives an IPv6 host without its brackets, and displayName needs them to set the port
    // apart.
    return host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
}

quint16 RemoteServer::port() const
{
    const QUrl parsed(url, QUrl::StrictMode);
    // 0 marks a url that cannot be parsed; a valid one without a port gets the default.
    return parsed.isValid() ? quint16(parsed.port(defaultPort())) : 0;
}

quint16 RemoteServer::defaultPort()
{
    bool ok = false;
    uint port = qEnvironmentVariable("KELVRA_REMOTE_CONTROL_PORT").toUInt(&ok);
    // An unset, unreadable or out-of-range variable falls through to the setting, and ok then
    // tells about the setting. With 70000 in the variable and 9000 in the setting the result is
    // 9000; if both fail it is 8443.
    if (!ok || port < 1 || port > 65535) {
        port = UserDefaults::standard().value(QStringLiteral("remote_control_default_port")).toUInt(&ok);
    }
    return ok && port >= 1 && port <= 65535 ? quint16(port) : quint16(8443);
}

QString RemoteServer::validateURL(const QString& text)
{
    QString url = text.trimmed();
    if (url.isEmpty()) {
        throw RemoteServerError::urlEmpty();
    }
    const qsizetype schemeEnd = url.indexOf(QStringLiteral("://"));
    if (schemeEnd < 0) {
        url.prepend(QStringLiteral("https://"));
    } else if (url.left(schemeEnd).compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
        throw RemoteServerError::notHttps();
    }
    // Searched again because the prefix may have been added just above.
    const QString rest = url.mid(url.indexOf(QStringLiteral("://")) + 3);
    static const QRegularExpression authorityEnd(QStringLiteral("[/?#]"));
    const qsizetype end = rest.indexOf(authorityEnd);
    const QString authority = end < 0 ? rest : rest.left(end);
    const QString tail = end < 0 ? QString() : rest.mid(end);
    // Only the authority is searched, so an "@" after the first slash is reported as a path.
    if (authority.contains(QLatin1Char('@'))) {
        throw RemoteServerError::hasCredentials();
    }
    if (tail.contains(QLatin1Char('?')) || tail.contains(QLatin1Char('#'))) {
        throw RemoteServerError::hasQueryOrFragment();
    }
    // A lone slash is accepted and dropped from the result.
    if (!tail.isEmpty() && tail != QLatin1String("/")) {
        throw RemoteServerError::hasPath();
    }
    const Authority parsed = parseAuthority(authority);
    // One arg() call: a "%1" in the host must never be filled in by the port.
    return QStringLiteral("https://%1:%2").arg(normalizedHost(parsed), QString::number(parsed.port));
}

} // namespace kelvra
