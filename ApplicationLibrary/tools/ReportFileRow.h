#pragma once
// One file row of a report detail page, the same for crash and memory reports: what the
// row shows and which page it opens.

#include <QString>
#include <QUrl>

namespace kelvra {

struct ReportFileRow {
    enum class Opens {
        metadata, // the metadata page
        text,     // the file's text
        nothing,  // listed without a link
    };

    // The row's identity: the file kind's position for crash reports, the file id for
    // memory reports.
    QString id;
    QString displayName;
    QUrl fileURL;
    Opens opens = Opens::nothing;
    bool isConfiguration = false;

    bool operator==(const ReportFileRow&) const = default;
};

} // namespace kelvra
