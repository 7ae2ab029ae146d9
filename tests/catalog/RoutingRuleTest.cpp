/*
 * Runs typed rule texts through KelvraRoutingRule::validated and compares what comes back with a
 * table of expected results. A row goes in as a kind and a raw text and comes out either as the
 * text to store or as an invalidRule failure, which the shared routingFailure helper turns from an
 * exception into a comparable value. A second test feeds a finished rule back in, to separate what
 * a new validation keeps from what it makes afresh.
 */
#include "ApplicationLibrary/catalog/KelvraRoutingRule.h"
#include "tests/catalog/RoutingTestSupport.h"

#include <gtest/gtest.h>

using namespace kelvra;
using Kind = KelvraRoutingRule::Kind;

namespace {

struct Case {
    Kind kind;
    QString typed;
    // An empty optional is itself the expectation, so a new row needs no separate flag for
    // refusal.
    std::optional<QString> stored; // absent: refused
};

QString repeated(char c, int count) { return QString(count, QLatin1Char(c)); }

} // namespace

TEST(RoutingRule, ValidationNormalisesOrRefusesPerKind)
{
    // 63 characters is the longest label accepted; the row with 64 differs from its accepted
    // neighbour by that one character.
    const QString label63 = repeated('a', 63);
    // Three labels of 63 and one of 61 with their dots: 253 characters.
    const QString name253 = label63 + '.' + label63 + '.' + label63 + '.' + repeated('b', 61);
    const std::vector<Case> cases = {
        { Kind::domain, QStringLiteral(" Shop.Corp.TEST "), QStringLiteral("shop.corp.test") },
        { Kind::domain, QStringLiteral("xn--abc-123.test"), QStringLiteral("xn--abc-123.test") },
        { Kind::domain, QStringLiteral("a-b.test"), QStringLiteral("a-b.test") },
        { Kind::domain, QStringLiteral("localhost"), QStringLiteral("localhost") },
        { Kind::domain, QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.1") },
        { Kind::domain, QStringLiteral("\nexample.COM\t"), QStringLiteral("example.com") },
        { Kind::domain, label63 + QStringLiteral(".test"), label63 + QStringLiteral(".test") },
        { Kind::domain, repeated('a', 64) + QStringLiteral(".test"), std::nullopt },
        { Kind::domain, name253, name253 },
        { Kind::domain, name253 + QLatin1Char('b'), std::nullopt },
        { Kind::domain, QString::fromUtf8("пример.test"), std::nullopt },
        { Kind::domain, QStringLiteral("-a.test"), std::nullopt },
        { Kind::domain, QStringLiteral("a-.test"), std::nullopt },
        { Kind::domain, QStringLiteral("a..test"), std::nullopt },
        { Kind::domain, QStringLiteral("corp.test."), std::nullopt },
        { Kind::domain, QStringLiteral("a_b.test"), std::nullopt },
        { Kind::domain, QStringLiteral("*.test"), std::nullopt },
        { Kind::domain, QStringLiteral("a b.test"), std::nullopt },
        { Kind::domain, QStringLiteral("   "), std::nullopt },
        { Kind::domainSuffix, QStringLiteral("Corp.Test"), QStringLiteral("corp.test") },
        { Kind::domainSuffix, QStringLiteral(".corp.test"), std::nullopt },
        { Kind::ipCIDR, QStringLiteral("10.0.0.0/8"), QStringLiteral("10.0.0.0/8") },
        { Kind::ipCIDR, QStringLiteral("10.0.0.1/8"), QStringLiteral("10.0.0.1/8") },
        { Kind::ipCIDR, QStringLiteral("0.0.0.0/0"), QStringLiteral("0.0.0.0/0") },
        { Kind::ipCIDR, QStringLiteral("::/0"), QStringLiteral("::/0") },
        { Kind::ipCIDR, QStringLiteral("2001:db8::/128"), QStringLiteral("2001:db8::/128") },
        { Kind::ipCIDR, QStringLiteral(" 2001:DB8::/32 "), QStringLiteral("2001:db8::/32") },
        // Prefixes are stored in plain decimal so that the engine can read every stored range.
        { Kind::ipCIDR, QStringLiteral("10.0.0.0/+8"), QStringLiteral("10.0.0.0/8") },
        { Kind::ipCIDR, QStringLiteral("10.0.0.0/08"), QStringLiteral("10.0.0.0/8") },
        { Kind::ipCIDR, QStringLiteral("10.0.0.0/-0"), QStringLiteral("10.0.0.0/0") },
        { Kind::ipCIDR, QStringLiteral("::/+0128"), QStringLiteral("::/128") },
        { Kind::ipCIDR, QStringLiteral("10.0.0.0"), std::nullopt },
        { Kind::ipCIDR, QStringLiteral("10.0.0.0/"), std::nullopt },
        { Kind::ipCIDR, QStringLiteral("/8"), std::nullopt },
        { Kind::ipCIDR, QStringLiteral("10.0.0.0/8/8"), std::nullopt },
        { Kind::ipCIDR, QStringLiteral("10.0.0.0/33"), std::nullopt },
        { Kind::ipCIDR, QStringLiteral("::/129"), std::nullopt },
        { Kind::ipCIDR, QStringLiteral("10.0.0.0/-1"), std::nullopt },
        { Kind::ipCIDR, QStringLiteral("10.0.0.0/ 8"), std::nullopt },
        { Kind::ipCIDR, QStringLiteral("10.0.0.0/+-8"), std::nullopt },
        { Kind::ipCIDR, QStringLiteral("10.0.0.0/99999999999999999999"), std::nullopt },
        { Kind::ipCIDR, QStringLiteral("example.com/8"), std::nullopt },
        { Kind::ipCIDR, QStringLiteral("10.0.0.0") + QChar(0) + QStringLiteral("junk/8"), std::nullopt },
        { Kind::domain, QStringLiteral("10.0.0.0/8"), std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.kind).toStdString() + " " + c.typed.toStdString());
        std::optional<QString> stored;
        // The value is assigned inside the action, so a refusal leaves stored empty. An exception
        // of another type is not caught by the helper and fails the test.
        const auto failure = test::routingFailure([&] {
            stored = KelvraRoutingRule::validated(c.kind, c.typed, KelvraRoutingAction::direct).value;
        });
        if (c.stored) {
            EXPECT_EQ(failure, std::nullopt);
            EXPECT_EQ(stored, c.stored);
        } else {
            // Refusals share one case whatever the reason, so the trace above is what tells which
            // row failed.
            EXPECT_EQ(failure, KelvraRoutingError::Case::invalidRule);
        }
    }
}

TEST(RoutingRule, EveryValidationMakesANewRuleWithTheGivenKindAndAction)
{
    const auto first = KelvraRoutingRule::validated(Kind::domainSuffix, QStringLiteral("corp.test"), KelvraRoutingAction::block);
    // Validating an already normalised value must give the same value back, otherwise a rule would
    // change each time it is saved again. The id is the one part that must differ.
    const auto second = KelvraRoutingRule::validated(first.kind, first.value, first.action);
    EXPECT_FALSE(first.id.isNull());
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(second.kind, Kind::domainSuffix);
    EXPECT_EQ(second.action, KelvraRoutingAction::block);
    EXPECT_EQ(second.value, first.value);
}
