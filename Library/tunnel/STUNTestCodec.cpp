#include "Library/tunnel/STUNTestCodec.h"

#include <QJsonValue>

namespace kelvra::STUNTestCodec {

QJsonObject encode(const ZovavuSTUNTestProgress& progress)
{
    return { { "phase", progress.phase }, { "externalAddr", progress.externalAddr }, { "latencyMs", progress.latencyMs },
        { "natMapping", progress.natMapping }, { "natFiltering", progress.natFiltering } };
}

QJsonObject encode(const ZovavuSTUNTestResult& result)
{
    return { { "externalAddr", result.externalAddr }, { "latencyMs", result.latencyMs }, { "natMapping", result.natMapping },
        { "natFiltering", result.natFiltering }, { "natTypeSupported", result.natTypeSupported } };
}

bool deliver(ZovavuSTUNTestHandler& handler, const QString& name, const QJsonObject& data)
{
    const auto int32 = [&](const char* key) { return qint32(data.value(QLatin1String(key)).toInt()); };
    const QString address = data.value(QLatin1String("externalAddr")).toString();
    if (name == progressEvent) {
        handler.onProgress({ int32("phase"), address, int32("latencyMs"), int32("natMapping"), int32("natFiltering") });
        return false;
    }
    if (name == resultEvent) {
        handler.onResult({ address, int32("latencyMs"), int32("natMapping"), int32("natFiltering"),
            data.value(QLatin1String("natTypeSupported")).toBool() });
        return true;
    }
    if (name == errorEvent) {
        const QJsonValue message = data.value(QLatin1String("message"));
        handler.onError(message.isString() ? std::optional<QString>(message.toString()) : std::nullopt);
        return true;
    }
    return false;
}

} // namespace kelvra::STUNTestCodec
