/*
 * Turns an optional status message into display texts through two helpers, one for plain figures
 * and one for traffic. Both check screenshot mode first, then whether there is data, and only then
 * format. The public functions differ just in the sample, the field and the unit they pass in.
 */
#include "ApplicationLibrary/dashboard/DashboardFigures.h"

#include "Library/core/Variant.h"
#include "Library/engine/ZovavuFormat.h"

#include <functional>

namespace kelvra::DashboardFigures {

namespace {

// `live` is called only with a message present, so the lambdas below may read its fields without a
// check.
QString figure(const std::optional<ZovavuStatusMessage>& status, const char* sample,
    const std::function<QString(const ZovavuStatusMessage&)>& live)
{
    // The sample wins even when a real status is there, which keeps screenshots the same from run
    // to run.
    if (Variant::screenshotMode) {
        return QString::fromUtf8(sample);
    }
    return status ? live(*status) : noData;
}

// Traffic figures only where the engine says it measures traffic.
QString traffic(const std::optional<ZovavuStatusMessage>& status, const char* sample, qint64 ZovavuStatusMessage::*field,
    const QString& suffix)
{
    if (Variant::screenshotMode) {
        return QString::fromUtf8(sample);
    }
    // A message can arrive without traffic measurement; its byte fields are then not shown, so the
    // card reads "..." rather than a misleading zero.
    if (!status || !status->trafficAvailable) {
        return noData;
    }
    // The member pointer picks the field: uploadSpeed passes uplink and "/s", so the formatted
    // byte count gets "/s" appended, while the totals pass an empty suffix.
    return ZovavuFormatBytes((*status).*field) + suffix;
}

} // namespace

QString memory(const std::optional<ZovavuStatusMessage>& status)
{
    return figure(status, "6.4 MB", [](const ZovavuStatusMessage& s) { return ZovavuFormatMemoryBytes(s.memory); });
}

QString goroutines(const std::optional<ZovavuStatusMessage>& status)
{
    return figure(status, "89", [](const ZovavuStatusMessage& s) { return QString::number(s.goroutines); });
}

QString inbound(const std::optional<ZovavuStatusMessage>& status)
{
    return figure(status, "34", [](const ZovavuStatusMessage& s) { return QString::number(s.connectionsIn); });
}

QString outbound(const std::optional<ZovavuStatusMessage>& status)
{
    return figure(status, "28", [](const ZovavuStatusMessage& s) { return QString::number(s.connectionsOut); });
}

QString uploadSpeed(const std::optional<ZovavuStatusMessage>& status)
{
    return traffic(status, "38 B/s", &ZovavuStatusMessage::uplink, QStringLiteral("/s"));
}

QString uploadTotal(const std::optional<ZovavuStatusMessage>& status)
{
    return traffic(status, "52 MB", &ZovavuStatusMessage::uplinkTotal, {});
}

QString downloadSpeed(const std::optional<ZovavuStatusMessage>& status)
{
    return traffic(status, "249 MB/s", &ZovavuStatusMessage::downlink, QStringLiteral("/s"));
}

QString downloadTotal(const std::optional<ZovavuStatusMessage>& status)
{
    return traffic(status, "5.6 GB", &ZovavuStatusMessage::downlinkTotal, {});
}

} // namespace kelvra::DashboardFigures
