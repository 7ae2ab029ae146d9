#pragma once
// One row of the App settings page's language picker, and the choice between the rows: the
// system's language (no code) first, then the languages this build ships words for.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelvra {

struct LanguageOption {
    std::optional<QString> code; // canonical language identifier; none for "System Default"
    QString name;

    bool operator==(const LanguageOption&) const = default;

    // The canonical identifiers of the languages whose word tables this build ships, in
    // table order, English first.
    static QStringList shippedCodes();
    // The blank, repeated and unreadable entries of `codes` left out, the others made
    // canonical, in order.
    static QStringList languageCodes(const QStringList& codes);
    // "System Default", then each code named in its own language (the code when unnamed).
    static QList<LanguageOption> options(const QStringList& codes);
    // The option matching the first stored identifier: equal to its code, or beginning with
    // the code and "-" or "_"; none when nothing matches or nothing is stored.
    static std::optional<QString> current(const std::optional<QStringList>& stored, const QList<LanguageOption>& options);
};

} // namespace kelvra
