#pragma once
// The tunnel host's memory reports and its soft memory limit. A memory report holds the
// host's resident and peak sizes (from /proc/self/status), the limit, and a copy of the
// running configuration. While the limit is on, the resident size is compared with it once
// a second, and each rise above it writes one report (and, when asked, closes the
// connections); it must fall below the limit again before the next crossing counts.
// Main thread of kelvra-system.

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

namespace kelvra {

class ExtensionMemoryLimit : public QObject {
    Q_OBJECT

public:
    struct Usage {
        qint64 residentBytes = 0;
        qint64 peakBytes = 0;

        bool operator==(const Usage&) const = default;
    };

    struct Settings {
        bool enabled = false;
        qint64 limitMB = 50;
        bool killConnections = false;

        bool operator==(const Settings&) const = default;
    };

    // `configuration` gives the running configuration's text; `killConnections` closes the
    // engine's connections.
    ExtensionMemoryLimit(const QString& reportRoot, std::function<QString()> configuration, std::function<void()> killConnections,
                         QObject* parent = nullptr);

    // Starts or stops the once-a-second check.
    void apply(const Settings& settings);
    const Settings& settings() const { return m_settings; }

    // Writes a memory report now; returns its id. Throws ReportError when it cannot.
    QString writeReport(const QString& reason);

    // The sizes of /proc/<self>/status, or none when they cannot be read.
    static std::optional<Usage> currentUsage();
    // The sizes in a /proc status text ("VmRSS:  1234 kB", "VmHWM: ..."); none without VmRSS.
    static std::optional<Usage> parseStatus(const QByteArray& text);

    // The interval of the check.
    static constexpr int kCheckIntervalMs = 1000;

Q_SIGNALS:
    // A report was written because the limit was crossed.
    void limitReportWritten(const QString& id);

private:
    void check();

    QString m_reportRoot;
    std::function<QString()> m_configuration;
    std::function<void()> m_killConnections;
    Settings m_settings;
    // A child of this object, so whoever holds the limit can watch its checks.
    QTimer m_timer;
    bool m_above = false;
};

} // namespace kelvra
