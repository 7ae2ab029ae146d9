#pragma once
// The identity of a program file that per-application rules record and show.
//
// This platform has no code signatures. Its stand-in: a file owned by root that neither
// its group nor others may write, lying under /usr or /opt in folders that are likewise
// root-owned and not writable by group or others, is a file of the operating system that
// only the system can change. Such a file counts as valid and anchored to the system
// (appleAnchored, the field name the rules keep) with no team identifier; every other
// file counts as unsigned (validationFailed) and is matched by its path only.

#include <QString>

#include <optional>

namespace kelvra {

struct KelvraCodeSignature {
    bool validationFailed = true;
    // Valid and anchored to the operating system (see above).
    bool appleAnchored = false;
    std::optional<QString> teamIdentifier;
    std::optional<QString> signingIdentifier;

    // For a path whose file cannot be examined at all.
    static KelvraCodeSignature unknown() { return {}; }

    // Valid, and either anchored to the system or carrying a team identifier.
    bool isTrusted() const;

    bool operator==(const KelvraCodeSignature&) const = default;
};

} // namespace kelvra
