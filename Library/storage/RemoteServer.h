#pragma once
// Another engine that the engine windows can control instead of this device: reached over
// TLS at `url` ("https://host:port"), authenticated with `secret`. The record is stored by
// RemoteServerManager: the secret only in the Secret Service, never in the database.

#include <QString>

#include <optional>

namespace kelvra {

struct RemoteServer {
    std::optional<qint64> id;
    std::optional<QString> name;
    quint32 order = 0;
    QString url;
    QString secret;

    // The name, else the URL's host and port ("host:port", IPv6 bracketed).
    QString displayName() const;
    // The host and port of `url`; {"", 0} when the stored URL does not parse.
    QString host() const;
    quint16 port() const;

    // Checks a typed URL and gives the text to store: blanks trimmed, "https://" added to a
    // text without scheme, only https, a host (name, IPv4 or bracketed IPv6), a port 1-65535
    // (defaultPort() when none is given), no user info, query, fragment or path but "/".
    // Returns "https://host:port" with the host in lower case. Throws DomainError
    // ("KelvraRemoteServer") with a text saying what is wrong.
    static QString validateURL(const QString& text);
    // The port of a URL that names none: KELVRA_REMOTE_CONTROL_PORT, else the user default
    // "remote_control_default_port", else 8443.
    static quint16 defaultPort();

    bool operator==(const RemoteServer&) const = default;
};

} // namespace kelvra
