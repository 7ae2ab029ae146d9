#pragma once
// The failures of the routing policy and of its rewrite of the engine configuration.

#include "Library/core/Error.h"

namespace kelvra {

class KelvraRoutingError : public Error {
public:
    enum class Case { invalidRule, missingChinaRules, invalidRuleSet };

    explicit KelvraRoutingError(Case errorCase);

    Case errorCase() const { return m_case; }
    // The English text, localised at the time it is asked for.
    QString description() const override;

    bool operator==(const KelvraRoutingError& other) const { return m_case == other.m_case; }

private:
    Case m_case;
};

} // namespace kelvra
