/*
 * Checks two rule-set files on disk against the digests recorded for them, and converts the record
 * to and from JSON. The conversion looks only at the presence and type of the members; whether the
 * values are usable comes out in verifyFiles(), which throws at the first problem and returns
 * normally only when both files pass.
 */
#include "ApplicationLibrary/catalog/KelvraChinaRuleSets.h"

#include "ApplicationLibrary/catalog/KelvraRoutingError.h"
#include "ApplicationLibrary/catalog/KelvraRuleSetFileCheck.h"
#include "Library/core/JsonMembers.h"
#include "Library/core/Sha256.h"

#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

namespace kelvra {
namespace {

[[noreturn]] void fail(KelvraRoutingError::Case errorCase) { throw KelvraRoutingError(errorCase); }

// Maps the file where possible rather than copying up to 16 MiB.
void verifyFile(const QString& path, const QString& expectedDigest)
{
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        fail(KelvraRoutingError::Case::missingChinaRules);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(KelvraRoutingError::Case::invalidRuleSet);
    }
    const qint64 size = file.size();
    if (size > kRuleSetFileMaximumSize) {
        fail(KelvraRoutingError::Case::invalidRuleSet);
    }
    QByteArray copy;
    QByteArrayView bytes;
    // An empty file is not mapped, and map() may fail; both cases fall back to reading. The
    // mapping lasts only as long as `file`, so `bytes` must not leave this function.
    if (uchar* mapped = size > 0 ? file.map(0, size) : nullptr) {
        bytes = QByteArrayView(mapped, size);
    } else {
        // The read is capped as well, in case the file has grown since its size was taken.
        copy = file.read(kRuleSetFileMaximumSize + 1);
        bytes = copy;
    }
    ruleSetFileCheck(bytes);
    // An exact text comparison, so a digest recorded in upper case would not match.
    if (Sha256::hex(bytes) != expectedDigest) {
        fail(KelvraRoutingError::Case::invalidRuleSet);
    }
}

} // namespace

void KelvraChinaRuleSets::verifyFiles() const
{
    // Empty paths are not tested here: verifyFile() reports them as missing files.
    if (revision.isEmpty() || geositeSHA256.isEmpty() || geoipSHA256.isEmpty()) {
        fail(KelvraRoutingError::Case::invalidRuleSet);
    }
    verifyFile(geositePath, geositeSHA256);
    verifyFile(geoipPath, geoipSHA256);
}

nlohmann::json KelvraChinaRuleSets::toJson() const
{
    return {
        { "revision", revision.toStdString() },
        { "geositePath", geositePath.toStdString() },
        { "geoipPath", geoipPath.toStdString() },
        { "geositeSHA256", geositeSHA256.toStdString() },
        { "geoipSHA256", geoipSHA256.toStdString() },
    };
}

std::optional<KelvraChinaRuleSets> KelvraChinaRuleSets::fromJson(const nlohmann::json& json)
{
    auto revision = JsonMembers::string(json, "revision");
    auto geositePath = JsonMembers::string(json, "geositePath");
    auto geoipPath = JsonMembers::string(json, "geoipPath");
    auto geositeSHA256 = JsonMembers::string(json, "geositeSHA256");
    auto geoipSHA256 = JsonMembers::string(json, "geoipSHA256");
    if (!revision || !geositePath || !geoipPath || !geositeSHA256 || !geoipSHA256) {
        return std::nullopt;
    }
    return KelvraChinaRuleSets { *revision, *geositePath, *geoipPath, *geositeSHA256, *geoipSHA256 };
}

} // namespace kelvra
