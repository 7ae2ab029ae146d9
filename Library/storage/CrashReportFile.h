#pragma once
// One file of a crash report. The kinds keep their positions: engine log 0, native log 1,
// metadata 2, configuration 3; a report holds at most one file of each kind.

#include <QString>
#include <QUrl>

namespace kelvra {

struct CrashReportFile {
    enum class Kind {
        engineLog,
        nativeLog,
        metadata,
        configuration,
    };

    Kind kind = Kind::engineLog;
    // The file's name, shown as it is.
    QString displayName;
    QUrl fileURL;

    bool operator==(const CrashReportFile&) const = default;
};

} // namespace kelvra
