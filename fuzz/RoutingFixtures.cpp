/*
 * Builds the data the routing targets share and keeps it for the life of the process, so later
 * inputs reuse the same files and base configuration. A target can build a configuration from
 * these and its input, then hand it to requireEngineAccepts, which ends the run on a refusal. The
 * fuzzing home must be set up first, since the rule-set files go beneath it.
 */
#include "fuzz/RoutingFixtures.h"

#include "ApplicationLibrary/catalog/KelvraVlessToRoziRudConverter.h"
#include "Library/core/CanonicalJson.h"
#include "Library/core/Sha256.h"
#include "Library/engine/ZovavuCheckConfig.h"
#include "fuzz/FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <nlohmann/json.hpp>

namespace kelvra::fuzz {
namespace {

QString writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(home()).filePath(QStringLiteral("rulesets/") + name);
    QDir().mkpath(QDir(home()).filePath(QStringLiteral("rulesets")));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        fail("the rule-set fixture can be written", path);
    }
    return path;
}

KelvraChinaRuleSets makeRecord(const QString& country)
{
    // The digests below are taken over the very bytes written, so files and record agree; the
    // country in the text gives each country its own digests.
    const QByteArray geosite = QByteArray("SRS\x01", 4) + "geosite of " + country.toUtf8();
    const QByteArray geoip = QByteArray("SRS\x01", 4) + "geoip of " + country.toUtf8();
    return { QStringLiteral("site-rev-ip-rev"), writeFile(QStringLiteral("geosite-%1.srs").arg(country), geosite),
        writeFile(QStringLiteral("geoip-%1.srs").arg(country), geoip), Sha256::hex(geosite), Sha256::hex(geoip) };
}

} // namespace

const KelvraChinaRuleSets& recordedRuleSets(KelvraDirectCountry country)
{
    static QMap<KelvraDirectCountry, KelvraChinaRuleSets> records;
    // Files are written only on a country's first request. Inserting another country later leaves
    // references already returned valid, as map nodes do not move.
    if (!records.contains(country)) {
        records.insert(country, makeRecord(rawValue(country)));
    }
    return records[country];
}

const KelvraRoutingHosts& routingHosts()
{
    static const KelvraRoutingHosts hosts { { QStringLiteral("api.kelvra.test") }, { QStringLiteral("vendor.test") } };
    return hosts;
}

const nlohmann::json& baseConfiguration()
{
    static const nlohmann::json base = KelvraVlessToRoziRudConverter::configuration(KelvraVlessToRoziRudConverter::parse(
        QStringLiteral("vless://3f2a9c1e-7b4d-4e8a-9c21-5d6e7f8a9b0c@de1.example.net:8443?security=reality&sni=www.example.com&pbk=KEY")));
    return base;
}

void requireEngineAccepts(const nlohmann::json& configuration, const QString& context)
{
    const QString text = CanonicalJson::writeText(configuration);
    if (const auto error = ZovavuCheckConfig(text)) {
        // The excerpt stops after 400 bytes, so context has to identify the input. All three
        // values go into one arg call, so a "%2" inside context is not taken for a placeholder.
        fail("the engine accepts every configuration the product builds",
            QStringLiteral("%1\nengine: %2\nconfiguration: %3").arg(context, error->description(), shown(text)));
    }
}

} // namespace kelvra::fuzz
