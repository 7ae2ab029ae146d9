#pragma once
// The English texts of the routing screen, which are also the keys of its word tables
// (Localization/<language>.lproj/routing.json). Most follow the saved interface language;
// the few marked "standard" follow the system's language, as the desktop's own pickers do.

#include <QString>
#include <QStringList>

#include <exception>

namespace kelvra {

class KelvraRoutingWords {
public:
    KelvraRoutingWords() = delete;

    // ---- Looked up in the interface language ----

    static inline const QString title = QStringLiteral("Routing");
    static inline const QString fullVPN = QStringLiteral("Full VPN");
    static inline const QString fullVPNDetail = QStringLiteral("Route internet traffic through VPN");
    static inline const QString chinaDirect = QStringLiteral("China directly");
    static inline const QString russiaDirect = QStringLiteral("Russia directly");
    static inline const QString iranDirect = QStringLiteral("Iran directly");
    static inline const QString customRules = QStringLiteral("Custom Rules");
    static inline const QString customRulesDetail = QStringLiteral("Choose how specific destinations connect");
    static inline const QString defaultHint =
        QStringLiteral("The default is VPN. Direct and blocked rules apply only to specified destinations.");
    // Counts go in as %1 (direct) and %2 (blocked).
    static inline const QString exceptionsApplied = QStringLiteral(
        "App filter exceptions: %1 direct, %2 blocked. An app rule takes priority over this mode for that app.");
    static inline const QString exceptionsNotApplied =
        QStringLiteral("App filter rules (%1 direct, %2 blocked) are saved but not applied in this Kelvra version.");
    static inline const QString countryReady = QStringLiteral("Country routing is ready");
    static inline const QString countryWaiting = QStringLiteral("Download rules for the selected country");
    static inline const QString downloadCountryRules = QStringLiteral("Download country rules");
    static inline const QString applyRouting = QStringLiteral("Apply routing");
    static inline const QString ruleType = QStringLiteral("Rule type");
    static inline const QString domain = QStringLiteral("Domain");
    static inline const QString domainSuffix = QStringLiteral("Domain suffix");
    static inline const QString action = QStringLiteral("Action");
    static inline const QString direct = QStringLiteral("Direct connection");
    static inline const QString block = QStringLiteral("Block connection");
    static inline const QString addRule = QStringLiteral("Add rule");
    static inline const QString saveRule = QStringLiteral("Save rule");
    static inline const QString evaluationOrder = QStringLiteral("Rules are evaluated from top to bottom.");
    static inline const QString noRules = QStringLiteral("No custom rules yet");
    static inline const QString editRule = QStringLiteral("Edit rule");
    static inline const QString moveUp = QStringLiteral("Move rule up");
    static inline const QString moveDown = QStringLiteral("Move rule down");
    static inline const QString deleteRule = QStringLiteral("Delete rule");
    static inline const QString deleteRuleQuestion = QStringLiteral("Delete rule?");
    static inline const QString ruleDestination = QStringLiteral("Rule destination");
    static inline const QString invalidRule = QStringLiteral("Enter a valid domain or IP/CIDR");
    // The routing errors a download or Apply can show.
    static inline const QString missingRuleSets = QStringLiteral("Download China rules before selecting this mode");
    static inline const QString invalidRuleSet = QStringLiteral("Rule set validation failed");

    // ---- Looked up in the system's language ----

    static inline const QString ipCIDR = QStringLiteral("IP/CIDR");
    static inline const QString vpn = QStringLiteral("VPN");
    static inline const QString destinationPlaceholder = QStringLiteral("example.com / 10.0.0.0/8");

    // In the saved interface language, else the system's; the English text when a table
    // lacks it. Read afresh on every call, so a language change shows at the next refresh.
    static QString localized(const QString& english);
    static QString standard(const QString& english);
    // A thrown error's text for the screen's error line.
    static QString describe(std::exception_ptr error);

    // Every text of each lookup, for the check that each language has them all.
    static QStringList localizedTexts();
    static QStringList standardTexts();
};

} // namespace kelvra
