#pragma once
// One file of a memory report. The kinds keep their positions: metadata 0, configuration 1,
// every other file 2; files are told apart by their id, the file's name.

#include <QString>
#include <QUrl>

namespace kelvra {

struct OOMReportFile {
    enum class Kind {
        metadata,
        configuration,
        // memory.txt: the engine's memory figures at the report, as text.
        memoryStatus,
        other,
    };

    QString id;
    Kind kind = Kind::other;
    QString displayName;
    QUrl fileURL;

    bool operator==(const OOMReportFile&) const = default;
};

} // namespace kelvra
