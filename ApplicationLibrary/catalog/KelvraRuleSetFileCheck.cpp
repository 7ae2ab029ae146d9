/*
 * Refuses bytes by their length and first four bytes alone.
 */
#include "ApplicationLibrary/catalog/KelvraRuleSetFileCheck.h"

#include "ApplicationLibrary/catalog/KelvraRoutingError.h"

namespace kelvra {

void ruleSetFileCheck(QByteArrayView bytes)
{
    // The lower size limit is tested first, so the later reads stay in range.
    const bool acceptable = bytes.size() >= 5 && bytes.size() <= kRuleSetFileMaximumSize
        && bytes.first(3) == QByteArrayView("SRS") && bytes[3] >= 1 && bytes[3] <= 5;
    if (!acceptable) {
        throw KelvraRoutingError(KelvraRoutingError::Case::invalidRuleSet);
    }
}

} // namespace kelvra
