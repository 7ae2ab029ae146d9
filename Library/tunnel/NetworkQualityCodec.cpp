#include "Library/tunnel/NetworkQualityCodec.h"

#include <QJsonValue>

namespace kelvra::NetworkQualityCodec {

QJsonObject encode(const ZovavuNetworkQualityResult& result)
{
    return { { "idleLatencyMs", result.idleLatencyMs }, { "downloadCapacity", result.downloadCapacity },
        { "uploadCapacity", result.uploadCapacity }, { "downloadRPM", result.downloadRPM }, { "uploadRPM", result.uploadRPM },
        { "downloadCapacityAccuracy", result.downloadCapacityAccuracy }, { "uploadCapacityAccuracy", result.uploadCapacityAccuracy },
        { "downloadRPMAccuracy", result.downloadRPMAccuracy }, { "uploadRPMAccuracy", result.uploadRPMAccuracy } };
}

QJsonObject encode(const ZovavuNetworkQualityProgress& progress)
{
    QJsonObject object = encode(static_cast<const ZovavuNetworkQualityResult&>(progress));
    object.insert(QStringLiteral("phase"), progress.phase);
    return object;
}

QJsonObject encodeError(const std::optional<QString>& message)
{
    return { { "message", message ? QJsonValue(*message) : QJsonValue() } };
}

namespace {

ZovavuNetworkQualityResult decodeResult(const QJsonObject& data)
{
    const auto int32 = [&](const char* key) { return qint32(data.value(QLatin1String(key)).toInt()); };
    // toInteger: a number past qint64 (or not whole) from the other end reads as 0, never as
    // an overflowing conversion.
    const auto int64 = [&](const char* key) { return data.value(QLatin1String(key)).toInteger(); };
    ZovavuNetworkQualityResult result;
    result.idleLatencyMs = int32("idleLatencyMs");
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

} // namespace

bool deliver(ZovavuNetworkQualityTestHandler& handler, const QString& name, const QJsonObject& data)
{
    if (name == progressEvent) {
        ZovavuNetworkQualityProgress progress;
        static_cast<ZovavuNetworkQualityResult&>(progress) = decodeResult(data);
        progress.phase = qint32(data.value(QLatin1String("phase")).toInt());
        handler.onProgress(progress);
        return false;
    }
    if (name == resultEvent) {
        handler.onResult(decodeResult(data));
        return true;
    }
    if (name == errorEvent) {
        const QJsonValue message = data.value(QLatin1String("message"));
        handler.onError(message.isString() ? std::optional<QString>(message.toString()) : std::nullopt);
        return true;
    }
    return false;
}

} // namespace kelvra::NetworkQualityCodec
