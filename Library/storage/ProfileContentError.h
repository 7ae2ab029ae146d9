#pragma once
// The errors of profile files and import links (domain "KelvraProfileContent").

#include "Library/core/DomainError.h"

namespace kelvra {

class ProfileContentError : public DomainError {
public:
    enum Code {
        notAProfileFile = 1, // another magic, or too short to hold one
        unknownVersion = 2,  // a format version this program cannot read
        corrupted = 3,       // the packed record does not inflate whole
        tooLarge = 4,        // the file, or what it unpacks to, is over the limit
        badRecord = 5,       // the record is not a profile
        badLink = 6,         // an import link that cannot be read
    };

    static ProfileContentError notProfile();
    static ProfileContentError version(int version);
    static ProfileContentError corruptData(const QString& reason);
    static ProfileContentError overLimit(qint64 limit);
    static ProfileContentError record(const QString& reason);
    static ProfileContentError link(const QString& reason);

private:
    ProfileContentError(Code code, QString description);
};

} // namespace kelvra
