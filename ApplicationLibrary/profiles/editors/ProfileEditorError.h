#pragma once
// Failures of the engine-profile editors, each in the domain of the screen that raises it
// (code 0), their descriptions in the system's language.

#include "Library/core/DomainError.h"

namespace kelvra {

class ProfileEditorError : public DomainError {
public:
    // The content editor was opened without a profile id ("EditProfileContentViewModel").
    static ProfileEditorError contextDestroyed();
    // The content editor's profile is no longer stored ("EditProfileContentViewModel").
    static ProfileEditorError profileMissing();
    // The new-profile menu may not open the chosen file ("NewProfileMenuView").
    static ProfileEditorError menuFileNotAccessible();

private:
    ProfileEditorError(QString domain, const char* english);
};

} // namespace kelvra
