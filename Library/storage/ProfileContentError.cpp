/*
 * Builds the errors for reading profile files and import links. Each static maker pairs one code
 * with a finished English sentence, and the private constructor fixes the domain, so callers
 * supply just the varying part, such as a reason.
 */
#include "Library/storage/ProfileContentError.h"

namespace kelvra {

ProfileContentError::ProfileContentError(Code code, QString description)
    : DomainError(QStringLiteral("KelvraProfileContent"), code, std::move(description))
{
}

ProfileContentError ProfileContentError::notProfile()
{
    return ProfileContentError(notAProfileFile, QStringLiteral("The file is not a profile file."));
}

ProfileContentError ProfileContentError::version(int version)
{
    return ProfileContentError(unknownVersion,
        QStringLiteral("The profile file has format version %1, which this version of the program cannot read.").arg(version));
}

// The reason lands between a colon and a full stop, so it must be a fragment without a stop of its
// own.
ProfileContentError ProfileContentError::corruptData(const QString& reason)
{
    return ProfileContentError(corrupted, QStringLiteral("The profile file is damaged: %1.").arg(reason));
}

ProfileContentError ProfileContentError::overLimit(qint64 limit)
{
    // Integer division drops a remainder: 8388608 bytes print as 8, but 1572864 as 1.
    return ProfileContentError(tooLarge, QStringLiteral("The profile file is larger than %1 MiB.").arg(limit / (1024 * 1024)));
}

ProfileContentError ProfileContentError::record(const QString& reason)
{
    return ProfileContentError(badRecord, QStringLiteral("The profile file holds no valid profile: %1.").arg(reason));
}

ProfileContentError ProfileContentError::link(const QString& reason)
{
    return ProfileContentError(badLink, QStringLiteral("The import link cannot be read: %1.").arg(reason));
}

} // namespace kelvra
