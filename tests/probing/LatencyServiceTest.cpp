// The endpoint of a region's link and the hosts a handshake probe refuses.

#include "ApplicationLibrary/catalog/KelvraVlessToRoziRudConverter.h"
#include "ApplicationLibrary/probing/KelvraLatencyService.h"
#include "tests/probing/ProbingTestSupport.h"

#include <gtest/gtest.h>

using namespace kelvra;

// The refusal follows the written text of the host. Case and surrounding white space are ignored,
// and for dotted addresses the leading octets decide.
TEST(LatencyService, RejectedProbeHosts)
{
    for (const char* rejected : { "", "   ", "localhost", " LocalHost\n", "0.0.0.0", "127.0.0.1", "127.9.9.9", "10.20.30.40",
             "172.16.0.1", "172.31.255.254", "192.168.1.1", "0.1.2.3" }) {
        EXPECT_TRUE(KelvraLatencyService::isRejectedProbeHost(QString::fromLatin1(rejected))) << rejected;
    }
    for (const char* accepted : { "172.15.0.1", "172.32.0.1", "192.169.1.1", "169.254.1.1", "100.64.0.1", "203.0.113.7", "::1",
             "1.2.3.10", "1.2.168.192", "localhost.", "de1.example.net" }) {
        EXPECT_FALSE(KelvraLatencyService::isRejectedProbeHost(QString::fromLatin1(accepted))) << accepted;
    }
}

TEST(LatencyService, EndpointOfALink)
{
    // White space around the link is dropped, but the host keeps its capital letters.
    const auto endpoint = KelvraLatencyService::endpoint(QStringLiteral("  \n") + test::vlessLink(QStringLiteral("De1.Example.net"), 8443) + QStringLiteral("\t"));
    ASSERT_TRUE(endpoint);
    EXPECT_EQ(*endpoint, (KelvraEndpoint { QStringLiteral("De1.Example.net"), 8443, QStringLiteral("www.example.com") }));

    // Five characters are replaced because the scheme is five letters long; the rest of the link,
    // from the colon on, stays as built.
    QString upperScheme = test::vlessLink(QStringLiteral("203.0.113.7"), 443);
    upperScheme.replace(0, 5, QStringLiteral("VLESS"));
    // The scheme test ignores letter case; the parser then decides.
    EXPECT_EQ(KelvraLatencyService::endpoint(upperScheme).has_value(), isConnectableVlessUri(upperScheme));
    // An IPv6 host needs brackets inside a link, and the endpoint holds the bare address.
    EXPECT_EQ(KelvraLatencyService::endpoint(test::vlessLink(QStringLiteral("[2001:db8::1]"), 443))->host, QStringLiteral("2001:db8::1"));

    // The last four links are built like the accepted ones, so it is the host that costs them
    // their endpoint.
    for (const QString& none : { QString(), QStringLiteral("   "), QStringLiteral("https://example.com"), QStringLiteral("vless://broken"),
             test::vlessLink(QStringLiteral("LOCALHOST"), 443), test::vlessLink(QStringLiteral("0.0.0.0"), 443),
             test::vlessLink(QStringLiteral("192.168.1.1"), 443), test::vlessLink(QStringLiteral("10.0.0.1"), 443) }) {
        EXPECT_FALSE(KelvraLatencyService::endpoint(none)) << none.toStdString();
    }
}
