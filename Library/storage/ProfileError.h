/*
 * Gives each failure of profile storage a fixed code and text under one domain. The constructor is
 * private, so other code can raise these errors through the static makers alone.
 */
#pragma once
// Failures of the engine-profile store and of profile content (domain "KelvraProfiles").

#include "Library/core/DomainError.h"

namespace kelvra {

class ProfileError : public DomainError {
public:
    static ProfileError invalidContentPath() { return { 1, QStringLiteral("The profile's content path is not valid.") }; }
    static ProfileError idTaken() { return { 2, QStringLiteral("A profile with this id already exists.") }; }
    static ProfileError notStored() { return { 3, QStringLiteral("The profile has not been stored yet.") }; }
    static ProfileError gone() { return { 4, QStringLiteral("The profile no longer exists.") }; }
    static ProfileError invalidFileName() { return { 5, QStringLiteral("The file name is not valid.") }; }
    // Code 20 of this domain is already used by the failures of RemoteProfileDownload, so a new
    // maker here must not take it.
    static ProfileError noRemoteAddress() { return { 21, QStringLiteral("The profile has no remote address.") }; }

private:
    ProfileError(int code, QString description) : DomainError(QStringLiteral("KelvraProfiles"), code, std::move(description)) {}
};

} // namespace kelvra
