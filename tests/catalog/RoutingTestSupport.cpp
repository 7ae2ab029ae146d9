/*
 * Supplies the routing tests with rule set files on disk, matching policy records and a way to
 * compare failures. recordedRuleSets builds the bytes once and uses them for both the file and its
 * digest, so a fresh record passes verification.
 */
#include "tests/catalog/RoutingTestSupport.h"

#include "Library/core/Sha256.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kelvra::test {

QByteArray ruleSetBytes(const QByteArray& data) { return QByteArray("SRS\x01", 4) + data; }

QString writeRuleSetFile(const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(home()).filePath(QStringLiteral("rulesets/") + name);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A short write counts as a failure too. Ending the process keeps a broken setup from looking
    // like a failed expectation.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

// Calling it again for the same country overwrites the same two files.
KelvraChinaRuleSets recordedRuleSets(const QString& country)
{
    const QByteArray geosite = ruleSetBytes("geosite of " + country.toUtf8());
    const QByteArray geoip = ruleSetBytes("geoip of " + country.toUtf8());
    return {
        QStringLiteral("site-rev-ip-rev"),
        writeRuleSetFile(QStringLiteral("geosite-%1.srs").arg(country), geosite),
        writeRuleSetFile(QStringLiteral("geoip-%1.srs").arg(country), geoip),
        Sha256::hex(geosite),
        Sha256::hex(geoip),
    };
}

std::optional<KelvraRoutingError::Case> routingFailure(const std::function<void()>& action)
{
    try {
        action();
    } catch (const KelvraRoutingError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

} // namespace kelvra::test
