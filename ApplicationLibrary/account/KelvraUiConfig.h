#pragma once
// What the application knows about itself: the product name, the fallback region flag, the
// version of this build (build number and version name, with their display forms) and the
// comparison of dotted versions. The build number and version name are fixed when the
// program is built (the build's KELVRA_BUILD_NUMBER and project version).

#include <QList>
#include <QString>

#include <optional>

namespace kelvra {

class KelvraUiConfig {
public:
    KelvraUiConfig() = delete;

    static inline const QString defaultProfileName = QStringLiteral("Kelvra");
    static constexpr bool prototypeMode = true;
    // The flag of Germany (U+1F1E9 U+1F1EA).
    static inline const QString defaultRegionFlag = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");

    // The build version parsed as a signed decimal; 0 when it does not parse.
    static qint64 buildNumber();
    // The version name; "0" when the build carries none.
    static QString version();
    // "1.24.0 (429)".
    static QString versionFull();
    // "v1.24.0".
    static QString versionDisplay();

    // The parsing rules behind buildNumber() and version(), for a stored value that may be
    // missing: an optional sign and decimal digits only, within 64 bits, else 0.
    static qint64 buildNumber(const std::optional<QString>& buildVersion);
    static QString version(const std::optional<QString>& shortVersion);

    static bool connectionHighlight(bool isConnected, bool coreReady) { return isConnected && coreReady; }

    // The numbers of a plain dotted version ("1.10.0"); absent for anything else (empty
    // pieces, signs, blanks, letters, non-ASCII digits, a piece beyond 64 bits).
    static std::optional<QList<qint64>> versionComponents(const QString& version);
    // Whether `candidate` is strictly newer than `reference`; missing positions count as 0,
    // and a version that does not parse on either side gives false.
    static bool isNewerVersion(const QString& candidate, const QString& reference);
};

} // namespace kelvra
