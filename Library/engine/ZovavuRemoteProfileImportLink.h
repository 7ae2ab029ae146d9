#pragma once
// The link that offers a remote profile for import:
//   kelvra://import-remote-profile?url=<percent-encoded URL>#<percent-encoded name>
// The URL must be an http or https URL with a host; the name may be empty (the importer
// then names the profile after the host).

#include <QString>

#include <optional>

namespace kelvra {

struct ZovavuRemoteProfileImportLink {
    QString name;
    QString url;
    // The URL's host, for the question the user is asked.
    QString host;

    bool operator==(const ZovavuRemoteProfileImportLink&) const = default;
};

QString ZovavuBuildRemoteProfileImportLink(const QString& name, const QString& url);

// None when `text` is not an import link at all (another scheme or action); throws
// ZovavuError (code invalidLink) when it is one that cannot be used.
std::optional<ZovavuRemoteProfileImportLink> ZovavuParseRemoteProfileImportLink(const QString& text);

} // namespace kelvra
