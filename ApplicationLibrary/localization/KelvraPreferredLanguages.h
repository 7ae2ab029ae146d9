#pragma once
// The interface language a user chose for the whole program (the engine settings' App page):
// a user default holding a one-entry list of a canonical language identifier, absent for the
// system's language. It is read once, at start-up, in place of the system's locale: a new
// choice takes effect when the program starts again.

#include <QString>
#include <QStringList>

#include <optional>

namespace kelvra {

class KelvraPreferredLanguages {
public:
    KelvraPreferredLanguages() = delete;

    static const QString key; // "kelvra_preferred_languages"

    // "pt_BR" -> "pt-BR", "zh-hant-tw" -> "zh-Hant-TW"; blanks around are dropped. Empty when
    // the text does not begin with a language code.
    static QString canonicalIdentifier(const QString& text);

    // The stored list; none when it is missing, not a list of texts, or empty.
    static std::optional<QStringList> stored();
    // Stores the one-entry list of `code`'s canonical identifier; none removes the key.
    static void store(const std::optional<QString>& code);

    // The first stored identifier as read at start-up (the first call), or none.
    static std::optional<QString> atStartUp();
    // Reads the stored list again, as a new start of the program would (tests).
    static void readAgain();
};

} // namespace kelvra
