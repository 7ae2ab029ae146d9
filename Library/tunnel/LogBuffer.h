#pragma once
// The log lines a command client keeps: the newest `limit` lines, oldest first, the number
// of lines appended so far (which keeps growing when old lines are dropped), and how often
// it was emptied (the lines counted before an emptying are gone, whatever the count says).

#include <QList>
#include <QString>
#include <QUuid>

namespace kelvra {

struct LogEntry {
    QUuid id;
    int level = 4;
    QString message;

    bool operator==(const LogEntry&) const = default;
};

struct LogBuffer {
    QList<LogEntry> entries;
    qint64 totalCount = 0;
    quint64 clears = 0;

    void append(const QList<LogEntry>& lines, int limit)
    {
        entries.append(lines);
        totalCount += lines.size();
        const qsizetype excess = entries.size() - qsizetype(std::max(limit, 0));
        if (excess > 0) {
            entries.remove(0, excess);
        }
    }
    void clear()
    {
        entries.clear();
        ++clears;
    }

    bool operator==(const LogBuffer&) const = default;
};

} // namespace kelvra
