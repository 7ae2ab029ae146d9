#pragma once
// Failures around applying the routing policy that are no fault of the policy itself
// (those are KelvraRoutingError): the prepared profile is missing, or the rule-set host is
// not an address rule sets may come from (domain "KelvraRouting").

#include "Library/core/DomainError.h"

#include <QCoreApplication>

namespace kelvra {

class KelvraRoutingSetupError : public DomainError {
public:
    static KelvraRoutingSetupError preparedProfileMissing()
    {
        return { 1, QCoreApplication::translate("KelvraProfileImporter", "Prepared VPN profile is missing") };
    }
    static KelvraRoutingSetupError insecureRuleSetBase(const QString& address)
    {
        return { 2,
            QStringLiteral("The rule-set address must be an HTTPS address (plain HTTP is allowed only to this computer): %1").arg(address) };
    }

private:
    KelvraRoutingSetupError(int code, QString description) : DomainError(QStringLiteral("KelvraRouting"), code, std::move(description)) {}
};

} // namespace kelvra
