/*
 * Turns the STUN test's progress and result into JSON objects and back. Both directions must use
 * the same key names, because a key that does not match raises no error and simply decodes to a
 * default value.
 */
#include "Library/tunnel/ToolTestCodec.h"

namespace kelvra {

template <> const QString STUNTestCodec::progressEvent = QStringLiteral("stun.progress");
template <> const QString STUNTestCodec::resultEvent = QStringLiteral("stun.result");
template <> const QString STUNTestCodec::errorEvent = QStringLiteral("stun.error");
namespace {

// A missing key, or a value that is not a whole number within int range, gives 0, which the caller
// cannot tell from a real 0.
qint32 int32Of(const QJsonObject& data, const char* key) { return qint32(data.value(QLatin1String(key)).toInt()); }

QString addressOf(const QJsonObject& data) { return data.value(QLatin1String("externalAddr")).toString(); }

} // namespace

template <>
QJsonObject STUNTestCodec::encode(const ZovavuSTUNTestProgress& progress)
{
    return { { "phase", progress.phase }, { "externalAddr", progress.externalAddr }, { "latencyMs", progress.latencyMs },
        { "natMapping", progress.natMapping }, { "natFiltering", progress.natFiltering } };
}

template <>
QJsonObject STUNTestCodec::encode(const ZovavuSTUNTestResult& result)
{
    return { { "externalAddr", result.externalAddr }, { "latencyMs", result.latencyMs }, { "natMapping", result.natMapping },
        { "natFiltering", result.natFiltering }, { "natTypeSupported", result.natTypeSupported } };
}

template <>
ZovavuSTUNTestProgress STUNTestCodec::decodeProgress(const QJsonObject& data)
{
    // The values are matched to the struct's members by position, so their order here must follow
    // its declaration.
    return { int32Of(data, "phase"), addressOf(data), int32Of(data, "latencyMs"), int32Of(data, "natMapping"), int32Of(data, "natFiltering") };
}

template <>
ZovavuSTUNTestResult STUNTestCodec::decodeResult(const QJsonObject& data)
{
    // Without the key, natTypeSupported reads as false.
    return { addressOf(data), int32Of(data, "latencyMs"), int32Of(data, "natMapping"), int32Of(data, "natFiltering"),
        data.value(QLatin1String("natTypeSupported")).toBool() };
}

} // namespace kelvra
