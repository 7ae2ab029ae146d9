/*
 * Makes the editors' errors through named functions, since the constructor is private; each pairs
 * a fixed domain with its English text.
 */
#include "ApplicationLibrary/profiles/editors/ProfileEditorError.h"

#include "ApplicationLibrary/profiles/editors/EditProfileContentViewModel.h"
#include "ApplicationLibrary/profiles/editors/NewProfileMenuView.h"
#include "ApplicationLibrary/profiles/editors/ProfileWords.h"

namespace kelvra {

ProfileEditorError ProfileEditorError::contextDestroyed() { return { EditProfileContentViewModel::errorDomain, "Context destroyed" }; }

ProfileEditorError ProfileEditorError::profileMissing() { return { EditProfileContentViewModel::errorDomain, "Profile missing" }; }

ProfileEditorError ProfileEditorError::menuFileNotAccessible() { return { NewProfileMenuView::errorDomain, "Missing access to selected file" }; }

// The text is looked up in ProfileWords here, once, so the error keeps the wording it was made
// with. The English text must be Latin-1.
ProfileEditorError::ProfileEditorError(QString domain, const char* english)
    : DomainError(std::move(domain), 0, ProfileWords::standard(QString::fromLatin1(english)))
{
}

} // namespace kelvra
