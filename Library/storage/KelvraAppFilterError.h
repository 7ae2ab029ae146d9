#pragma once
// The failures of the per-application filter model: a rule or policy that does not hold
// together, a rule for one of Kelvra's own programs, a policy file that cannot be read
// (and so must not be overwritten), and a configuration the filter cannot be applied to.

#include "Library/core/Error.h"

namespace kelvra {

class KelvraAppFilterError : public Error {
public:
    enum class Case {
        // A rule misses what its kind needs, or names a path that is not absolute.
        invalidRule,
        // Two rules with the same id, or for the same application or program.
        duplicateRule,
        // A rule for kelvra or kelvra-system.
        protectedComponent,
        // The saved policy file could not be read; saving is refused until it is reset.
        unreadablePolicy,
        // A policy document that is not JSON or misses required members.
        invalidPolicyDocument,
        // A schema version this build does not know.
        unsupportedSchema,
        // An engine configuration without a "route" object to hold the rules.
        invalidConfiguration,
    };

    // `detail`, when given, is appended to the case's text.
    explicit KelvraAppFilterError(Case errorCase, const QString& detail = {});

    Case errorCase() const { return m_case; }

private:
    Case m_case;
};

} // namespace kelvra
