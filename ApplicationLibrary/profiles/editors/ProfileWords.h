#pragma once
// The English texts of the engine-profile editors, which are also the keys of their word
// tables (Localization/<language>.lproj/profiles.json). They follow the system's language, as
// the engine's screens do. Names, URLs and paths are never looked up: they enter a text only
// as the argument of a translated template.

#include <QString>
#include <QStringList>

namespace kelvra {

class ProfileWords {
public:
    ProfileWords() = delete;

    // In the system's language; the English text where a table lacks it.
    static QString standard(const QString& english);
    // A translated template with one argument put in its place ("%1").
    static QString standard(const QString& english, const QString& argument);
    // Every text, for the check that each language has them all.
    static QStringList texts();
};

} // namespace kelvra
