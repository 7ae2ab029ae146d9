#pragma once
// The bytes of the catalog cache: the server list in a self-checking envelope bound to one
// account owner and one save time. Decoding gives the list back only when the envelope is
// intact, recent and saved for the current owner. Touches no file and keeps no state.
//
// Stored form (compact, keys sorted):
//   {"entries": Base64 of the entries text, "ownerID": …, "savedAtMs": …, "sha256": …, "version": 1}
// The entries text is a JSON array of server profiles, objects with the keys "countryCode",
// "countryName", "id", "probeHost", "probePort", "probeServerName", "serverLoadLevel",
// "serverLoadMbps", "vlessUri" (absent fields have no key). "sha256" is the lower-case hex SHA-256 of
// "kelvra.catalog.v1\n" + owner id + "\n" + save time in decimal + "\n", followed by the
// entries bytes exactly as stored.

#include "ApplicationLibrary/catalog/KelvraServerProfile.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace kelvra::KelvraCatalogCacheCodec {

// The cache's file in the shared directory; the region manager reads and writes it, and
// removing the product profile deletes it.
inline const QString fileName = QStringLiteral("kelvra_catalog.json");

// A save time more than this far ahead of the clock is refused.
inline constexpr qint64 kMaximumFutureMs = 60'000;
// A save time more than this far behind the clock is refused (7 days).
inline constexpr qint64 kMaximumAgeMs = 604'800'000;

struct Envelope {
    qint64 version = 1;
    QString ownerID;
    qint64 savedAtMs = 0;
    QString sha256;
    QByteArray entries;

    bool operator==(const Envelope&) const = default;
};

// Throws DomainError("KelvraJSON", …) only for a server load that is not a finite number.
QByteArray encode(const QList<KelvraServerProfile>& profiles, const QString& ownerID, qint64 nowMs);

// Absent for every refusal: empty owner, unreadable envelope, another version or owner, a
// save time more than a minute ahead or more than 7 days behind `nowMs`, a digest that
// does not match, entries that do not read, or no entries at all.
std::optional<QList<KelvraServerProfile>> decode(const QByteArray& bytes, const QString& ownerID, qint64 nowMs);

QString digest(const QByteArray& entries, const QString& ownerID, qint64 savedAtMs);

} // namespace kelvra::KelvraCatalogCacheCodec
