#pragma once
// The full licence texts that come with the application: the GNU GPL version 3
// ("COPYING-GPL-3.0.txt") and the notices of every component the build contains
// ("THIRD-PARTY-NOTICES.txt"), both generated into the resources when the program is built.
// Read afresh at every call; a missing or unreadable file is skipped.

#include <QString>
#include <QStringList>

namespace kelvra::KelvraLicenseTexts {

inline const QString resourceFolder = QStringLiteral(":/Licenses");
inline const QString gplFile = QStringLiteral("COPYING-GPL-3.0.txt");
inline const QString noticesFile = QStringLiteral("THIRD-PARTY-NOTICES.txt");

// The paragraphs of the GPL followed by those of the notices.
QStringList paragraphs(const QString& folder = resourceFolder);

// `text` split at every pair of line feeds; other line feeds stay, and so do empty pieces.
QStringList splitParagraphs(const QString& text);

} // namespace kelvra::KelvraLicenseTexts
