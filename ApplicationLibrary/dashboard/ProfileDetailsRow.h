#pragma once
// The details line of an engine profile, shared by the profile card and the picker rows:
// the type icon and word ("Local", "Folder", "Remote"), and for a remote profile with an
// update time, a clock and that time relative to now. Icons at 12 px in the secondary
// colour; the words in the caption font, in the given colour.

#include "Library/storage/ProfilePreview.h"

#include <QColor>
#include <QWidget>

namespace kelvra {

class ProfileDetailsRow : public QWidget {
    Q_OBJECT

public:
    enum class WordColour { primary, secondary };

    ProfileDetailsRow(const ProfilePreview& profile, WordColour colour, QWidget* parent = nullptr);

    // The symbol and the English word of a profile type.
    static QString typeSymbol(ProfileType type);
    static QString typeWord(ProfileType type);
};

} // namespace kelvra
