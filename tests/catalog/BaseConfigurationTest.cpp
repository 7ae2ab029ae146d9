/*
 * Checks the path from a VLESS link to a finished configuration, both as parsed JSON and as text.
 * The text cases compare configurationJSON with golden files built in as Qt resources, while the
 * others check that the link's own tag is dropped, that parser errors reach the caller, and that
 * isConnectableVlessUri turns them into false.
 */
#include "ApplicationLibrary/catalog/KelvraVlessToRoziRudConverter.h"

#include <QFile>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace kelvra;

namespace {

const QString U = QStringLiteral("3f2a9c1e-7b4d-4e8a-9c21-5d6e7f8a9b0c");
const QString Key = QStringLiteral("Zx8pQ2vR7mN4kL1jH6gF3dS9aW0eT5yU8iO2pA4sD6f");

// Records a failure and returns an empty string when the resource cannot be opened. ADD_FAILURE is
// used because the fatal ASSERT macros need a function returning void.
QString golden(const char* name)
{
    QFile file(QStringLiteral(":/golden/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing golden file " << name;
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace

TEST(BaseConfiguration, LinkToJsonTextMatchesTheGoldenConfigurations)
{
    struct Case {
        const char* goldenFile;
        QString link;
    };
    const std::vector<Case> cases = {
        // No ALPN, flow, short id or fingerprint: their defaults.
        { "minimal.json",
            QStringLiteral("vless://") + U + QStringLiteral("@de1.example.net?security=reality&sni=www.example.com&pbk=") + Key
                + QStringLiteral("#Germany%201") },
        // All of them, with blanks and line breaks around the link.
        { "full.json",
            QStringLiteral(" \n vless://") + U.toUpper() + QStringLiteral("@203.0.113.7:8443?type=tcp&security=reality")
                + QStringLiteral("&sni=cdn.example.org&pbk=") + Key
                + QStringLiteral("&sid=6ba85179e30d4fc2&fp=firefox&flow=xtls-rprx-vision&alpn=h2,http/1.1#Full\t\n") },
        { "ipv6-alpn.json",
            QStringLiteral("vless://") + U + QStringLiteral("@[2001:db8::1]:2053?security=reality&sni=media.example.com&pbk=")
                + Key + QStringLiteral("&alpn=h2") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.goldenFile);
        // Compared as text and not as parsed JSON, so key order, spacing and escaping count too.
        EXPECT_EQ(KelvraVlessToRoziRudConverter::configurationJSON(c.link).toStdString(), golden(c.goldenFile).toStdString());
    }
}

TEST(BaseConfiguration, TheLinksOwnTagNeverReachesTheConfiguration)
{
    const QString base = QStringLiteral("vless://") + U + QStringLiteral("@h.example?security=reality&sni=s.example&pbk=") + Key;
    const auto first = KelvraVlessToRoziRudConverter::configuration(KelvraVlessToRoziRudConverter::parse(base + QStringLiteral("#One")));
    const auto second = KelvraVlessToRoziRudConverter::configuration(KelvraVlessToRoziRudConverter::parse(base + QStringLiteral("#Two")));
    // The two links differ only after the "#", so any trace of that part would make the results
    // unequal.
    EXPECT_EQ(first, second);
    EXPECT_EQ(first["outbounds"][0]["tag"], "proxy");
}

TEST(BaseConfiguration, JsonTextFailsWithTheParserMessage)
{
    try {
        KelvraVlessToRoziRudConverter::configurationJSON(
            QStringLiteral("vless://") + U + QStringLiteral("@h.example?security=reality&type=ws&sni=s&pbk=k"));
        // Reached only if no exception was thrown, which would otherwise let the test pass
        // unnoticed.
        ADD_FAILURE() << "accepted";
    } catch (const KelvraVlessParseException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Unsupported VLESS transport"));
    }
}

TEST(BaseConfiguration, ConnectableTestTrimsAndDiscardsTheParseError)
{
    // Has no "#" part, so text appended to it still belongs to the query. That is how the last
    // check adds an unsupported transport to an otherwise accepted link.
    const QString valid = QStringLiteral("vless://") + U + QStringLiteral("@h.example?security=reality&sni=s.example&pbk=k");
    EXPECT_TRUE(isConnectableVlessUri(QStringLiteral(" \n") + valid + QStringLiteral("\r\n ")));
    EXPECT_FALSE(isConnectableVlessUri(QStringLiteral(" \t\n ")));
    // A null string gives false, just like one made of blanks.
    EXPECT_FALSE(isConnectableVlessUri(QString()));
    EXPECT_FALSE(isConnectableVlessUri(valid + QStringLiteral("&type=grpc")));
}
