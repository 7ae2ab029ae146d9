/*
 * Samples this process's resident size on a timer and turns an upward crossing of the limit into
 * one report. apply() stores the settings and runs the timer; each tick enters check(), which
 * reads the sizes through currentUsage() and parseStatus() and compares them with m_above, the
 * result of the last comparison. writeReport() can also be called directly: it then throws to its
 * caller, whereas check() catches and logs the error.
 */
#include "Library/tunnel/ExtensionMemoryLimit.h"

#include "Library/core/Error.h"
#include "Library/core/SystemLog.h"
#include "Library/engine/ZovavuFormat.h"
#include "Library/storage/ReportArchive.h"
#include "Library/storage/ReportWriter.h"

#include <QFile>

namespace kelvra {
namespace {

const SystemLog kExtensionMemoryLimitLog("ExtensionMemoryLimit");

constexpr qint64 kMegabyte = 1024 * 1024;

// Finds the first line that starts with the key and a colon. For "VmRSS:  1234 kB" the rest is
// trimmed to "1234 kB", the last three characters are cut and 1234 is returned. A different unit,
// a negative number or text that is no number gives none.
std::optional<qint64> statusKilobytes(const QByteArray& text, const QByteArray& key)
{
    for (const QByteArray& line : text.split('\n')) {
        if (!line.startsWith(key + ':')) {
            continue;
        }
        QByteArray value = line.mid(key.size() + 1).trimmed();
        if (!value.endsWith(" kB")) {
            return std::nullopt;
        }
        bool ok = false;
        const qint64 kilobytes = value.chopped(3).trimmed().toLongLong(&ok);
        return ok && kilobytes >= 0 ? std::optional<qint64>(kilobytes) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

ExtensionMemoryLimit::ExtensionMemoryLimit(const QString& reportRoot, std::function<QString()> configuration,
                                           std::function<void()> killConnections, QObject* parent)
    : QObject(parent)
    , m_reportRoot(reportRoot)
    , m_configuration(std::move(configuration))
    , m_killConnections(std::move(killConnections))
    , m_timer(this)
{
    m_timer.setInterval(kCheckIntervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, this, &ExtensionMemoryLimit::check);
}

std::optional<ExtensionMemoryLimit::Usage> ExtensionMemoryLimit::parseStatus(const QByteArray& text)
{
    const auto resident = statusKilobytes(text, "VmRSS");
    if (!resident) {
        return std::nullopt;
    }
    const auto peak = statusKilobytes(text, "VmHWM");
    // Without a peak line the resident size stands in for it. 1234 kB becomes 1263616 bytes.
    return Usage { *resident * 1024, peak.value_or(*resident) * 1024 };
}

std::optional<ExtensionMemoryLimit::Usage> ExtensionMemoryLimit::currentUsage()
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return parseStatus(file.readAll());
}

void ExtensionMemoryLimit::apply(const Settings& settings)
{
    m_settings = settings;
    // Forgetting the last comparison makes new settings count afresh: if the size is already above
    // the limit, the check() below reports it again.
    m_above = false;
    if (settings.enabled && settings.limitMB > 0) {
        m_timer.start();
        check();
    } else {
        m_timer.stop();
    }
}

QString ExtensionMemoryLimit::writeReport(const QString& reason)
{
    // Sizes that cannot be read are reported as zero, so the report is still written.
    const Usage usage = currentUsage().value_or(Usage {});
    const qint64 limitBytes = m_settings.enabled ? m_settings.limitMB * kMegabyte : 0;
    const QString limitText = limitBytes > 0 ? ZovavuFormatMemoryBytes(limitBytes) : QStringLiteral("off");
    QList<QPair<QString, QString>> metadata {
        { QStringLiteral("reason"), reason },
        { QStringLiteral("residentMemory"), ZovavuFormatMemoryBytes(usage.residentBytes) },
        { QStringLiteral("peakMemory"), ZovavuFormatMemoryBytes(usage.peakBytes) },
        { QStringLiteral("memoryLimit"), limitText },
    };
    const QByteArray memory = QStringLiteral("resident_bytes=%1\npeak_bytes=%2\nlimit_bytes=%3\n")
                                  .arg(usage.residentBytes)
                                  .arg(usage.peakBytes)
                                  .arg(limitBytes)
                                  .toUtf8();
    QList<ReportWriter::File> files { { ReportArchive::memoryStatusFileName, memory } };
    QString configuration;
    // A configuration that cannot be produced costs the report only that one file.
    try {
        configuration = m_configuration ? m_configuration() : QString();
    } catch (const std::exception& error) {
        kExtensionMemoryLimitLog.warning(QStringLiteral("memory report without configuration: %1").arg(describeError(error)));
    }
    if (!configuration.isEmpty()) {
        files.append({ ReportArchive::configFileName, configuration.toUtf8() });
    }
    return ReportWriter::write(ReportType::oom, m_reportRoot, QStringLiteral("Extension"), QDateTime::currentDateTimeUtc(), metadata, files);
}

void ExtensionMemoryLimit::check()
{
    const auto usage = currentUsage();
    // Returning here leaves m_above as it was, so a failed read does not count as a fall below the
    // limit.
    if (!usage || !m_settings.enabled) {
        return;
    }
    const bool above = usage->residentBytes > m_settings.limitMB * kMegabyte;
    if (above && !m_above) {
        try {
            const QString id = writeReport(QStringLiteral("memory limit exceeded"));
            kExtensionMemoryLimitLog.info(QStringLiteral("memory limit exceeded; report %1 written").arg(id));
            Q_EMIT limitReportWritten(id);
        } catch (const std::exception& error) {
            kExtensionMemoryLimitLog.warning(QStringLiteral("cannot write the memory report: %1").arg(describeError(error)));
        }
        // Reached after a failed report too: closing the connections does not depend on the
        // report.
        if (m_settings.killConnections && m_killConnections) {
            m_killConnections();
        }
    }
    // Updated even when the report failed, so a failed write is not tried again every second but
    // at the next crossing.
    m_above = above;
}

} // namespace kelvra
