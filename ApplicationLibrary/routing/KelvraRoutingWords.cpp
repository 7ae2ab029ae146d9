#include "ApplicationLibrary/routing/KelvraRoutingWords.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "Library/core/Error.h"

namespace kelvra {

QString KelvraRoutingWords::localized(const QString& english) { return KelvraBundleWords::localized(english); }

QString KelvraRoutingWords::standard(const QString& english) { return KelvraBundleWords::standard(english); }

QString KelvraRoutingWords::describe(std::exception_ptr error)
{
    // Errors carry English descriptions; those the screen knows read in its language, any
    // other (a network failure naming its host, say) as it came.
    return localized(describeError(std::move(error)));
}

QStringList KelvraRoutingWords::localizedTexts()
{
    return { title, fullVPN, fullVPNDetail, chinaDirect, russiaDirect, iranDirect, customRules, customRulesDetail,
        defaultHint, exceptionsApplied, exceptionsNotApplied, countryReady, countryWaiting, downloadCountryRules,
        applyRouting, ruleType, domain, domainSuffix, action, direct, block, addRule, saveRule, evaluationOrder, noRules,
        editRule, moveUp, moveDown, deleteRule, deleteRuleQuestion, ruleDestination, invalidRule, missingRuleSets,
        invalidRuleSet };
}

QStringList KelvraRoutingWords::standardTexts() { return { ipCIDR, vpn, destinationPlaceholder }; }

} // namespace kelvra
