/*
 * Converts network-quality reports to JSON objects and back. A progress report is a result plus a
 * phase, so both directions handle the shared fields through the result functions and then add the
 * phase. The key strings must be the same in encode and decode, because a missing key is not an
 * error and reads as 0.
 */
#include "Library/tunnel/ToolTestCodec.h"

namespace kelvra {

template <> const QString NetworkQualityCodec::progressEvent = QStringLiteral("networkQuality.progress");
template <> const QString NetworkQualityCodec::resultEvent = QStringLiteral("networkQuality.result");
template <> const QString NetworkQualityCodec::errorEvent = QStringLiteral("networkQuality.error");

template <>
QJsonObject NetworkQualityCodec::encode(const ZovavuNetworkQualityResult& result)
{
    return { { "idleLatencyMs", result.idleLatencyMs }, { "downloadCapacity", result.downloadCapacity },
        { "uploadCapacity", result.uploadCapacity }, { "downloadRPM", result.downloadRPM }, { "uploadRPM", result.uploadRPM },
        { "downloadCapacityAccuracy", result.downloadCapacityAccuracy }, { "uploadCapacityAccuracy", result.uploadCapacityAccuracy },
        { "downloadRPMAccuracy", result.downloadRPMAccuracy }, { "uploadRPMAccuracy", result.uploadRPMAccuracy } };
}

template <>
QJsonObject NetworkQualityCodec::encode(const ZovavuNetworkQualityProgress& progress)
{
    // The cast selects the overload for the base type; without it this function would call itself
    // without end. A field added to the result encoding therefore appears in progress reports too.
    QJsonObject object = encode(static_cast<const ZovavuNetworkQualityResult&>(progress));
    object.insert(QStringLiteral("phase"), progress.phase);
    return object;
}

template <>
ZovavuNetworkQualityResult NetworkQualityCodec::decodeResult(const QJsonObject& data)
{
    // toInt gives 0 for a missing key, a value that is not a number, a fraction such as 12.5, or a
    // number outside int such as 3000000000.
    const auto int32 = [&](const char* key) { return qint32(data.value(QLatin1String(key)).toInt()); };
    // toInteger: a number past qint64 (or not whole) from the other end reads as 0, never as
    // an overflowing conversion.
    const auto int64 = [&](const char* key) { return data.value(QLatin1String(key)).toInteger(); };
    ZovavuNetworkQualityResult result;
    result.idleLatencyMs = int32("idleLatencyMs");
    // The capacities are read as 64-bit values, since going through int32 would turn anything
    // above 2147483647 into 0.
    result.downloadCapacity = int64("downloadCapacity");
    result.uploadCapacity = int64("uploadCapacity");
    result.downloadRPM = int32("downloadRPM");
    result.uploadRPM = int32("uploadRPM");
    result.downloadCapacityAccuracy = int32("downloadCapacityAccuracy");
    result.uploadCapacityAccuracy = int32("uploadCapacityAccuracy");
    result.downloadRPMAccuracy = int32("downloadRPMAccuracy");
    result.uploadRPMAccuracy = int32("uploadRPMAccuracy");
    return result;
}

template <>
ZovavuNetworkQualityProgress NetworkQualityCodec::decodeProgress(const QJsonObject& data)
{
    ZovavuNetworkQualityProgress progress;
    // Assigns only the base part of progress, so the phase has to be read separately afterwards.
    static_cast<ZovavuNetworkQualityResult&>(progress) = decodeResult(data);
    progress.phase = qint32(data.value(QLatin1String("phase")).toInt());
    return progress;
}

} // namespace kelvra
