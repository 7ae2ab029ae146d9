#pragma once
// The properties of one NetworkManager object as its D-Bus messages carry them, read only in
// the D-Bus types NetworkManager documents. A value of any other signature reads as absent:
// that value is given up and the others still count. Lists stop at kMaxListItems, texts
// longer than a DNS name and SSIDs longer than 802.11 allows are left out, so no answer of
// the service, however odd or large, makes a read long or what it keeps large.
//
// Read with the signature checked first: Qt's typed reads of a D-Bus argument of another
// type do not advance (a loop over them never ends) or reach into libdbus with the wrong
// iterator (and crash).

#include "Library/network/NetworkFacts.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class QDBusMessage;

namespace kelvra {

class NetworkManagerProperties {
public:
    static constexpr qsizetype kMaxListItems = 64;
    // An object of NetworkManager has a few dozen properties.
    static constexpr qsizetype kMaxProperties = 256;
    // A DNS name has at most 253 characters; NetworkManager's other texts are short too.
    static constexpr qsizetype kMaxTextCharacters = 255;
    static constexpr qsizetype kMaxSSIDBytes = 32;

    enum class Family { ipv4, ipv6 };

    // What a PropertiesChanged signal (sa{sv}as) says changed.
    struct Change {
        QString interface;
        // The changed and the invalidated properties' names.
        QStringList names;
        // The signal named more properties than were read: any of them may have changed.
        bool partial = false;

        bool operator==(const Change&) const = default;
    };

    // The properties a GetAll reply carries (a{sv}), the first kMaxProperties of them; none
    // for a message of another signature.
    static std::optional<NetworkManagerProperties> read(const QDBusMessage& message);
    // None for a message of another signature.
    static std::optional<Change> changeOf(const QDBusMessage& signal);

    // Each is empty (an object path "/", NetworkManager's none) unless the property is there
    // with the documented type: s, o, ao, as.
    QString text(const QString& name) const;
    QString objectPath(const QString& name) const;
    QStringList objectPaths(const QString& name) const;
    QStringList texts(const QString& name) const;
    // The access point's Ssid (ay), as UTF-8.
    QString ssid() const;

    // Adds the DNS domains and search domains (Domains, Searches) and the DNS servers of an
    // IP configuration object to `facts`: IPv4 servers from NameserverData (aa{sv}) else the
    // older Nameservers (au), IPv6 servers from Nameservers (aay). Each once, in order, at
    // most kMaxListItems of each in all.
    void addIPConfiguration(Family family, NetworkFacts& facts) const;

private:
    explicit NetworkManagerProperties(QVariantMap properties) : m_properties(std::move(properties)) {}

    QStringList ipv4Servers() const;
    QStringList ipv6Servers() const;

    QVariantMap m_properties;
};

} // namespace kelvra
