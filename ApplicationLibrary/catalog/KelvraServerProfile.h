#pragma once
// One server of the catalog, as the service API delivers it and the catalog cache keeps it.

#include <QString>

#include <optional>

namespace kelvra {

struct KelvraServerProfile {
    QString id;
    // May carry a suffix after "#"; see baseCountryName().
    QString countryName;
    // May be empty when the record carries a probe endpoint instead.
    QString vlessUri;
    std::optional<QString> countryCode;
    std::optional<QString> probeHost;
    std::optional<qint64> probePort;
    std::optional<double> serverLoadMbps;
    std::optional<QString> serverLoadLevel;
    std::optional<QString> probeServerName;

    // The country name without its "#" suffix, trimmed; a name that begins with "#" is kept whole.
    QString baseCountryName() const;

    bool operator==(const KelvraServerProfile&) const = default;
};

} // namespace kelvra
