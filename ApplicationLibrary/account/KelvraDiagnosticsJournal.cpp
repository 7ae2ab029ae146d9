#include "ApplicationLibrary/account/KelvraDiagnosticsJournal.h"

#include "ApplicationLibrary/account/KelvraJournalFileTail.h"
#include "Library/core/AtomicFile.h"
#include "Library/core/BackgroundFileWriter.h"
#include "Library/core/Error.h"
#include "Library/core/FilePath.h"
#include "Library/core/JournalLine.h"
#include "Library/core/SystemLog.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>

namespace kelvra::KelvraDiagnosticsJournal {
namespace {

const SystemLog kKelvraDiagnosticsJournalLog("KelvraDiagnosticsJournal");

// Whatever the file holds, no more is read than the journal can keep: its lines at the
// longest a line may be, every character escaped ("\u001f"), with quotes and a comma.
constexpr qint64 kMostRead = qint64(maximumLines) * (6 * JournalLine::maximumLength + 3);

// A line with its JSON string, encoded once when it is added: the file is rewritten whole
// at every write, and encoding every line again each time was a third of a write's work.
struct Line {
    QString text;
    QByteArray json;

    explicit Line(QString line) : text(std::move(line)), json(QByteArray::fromStdString(nlohmann::json(text.toStdString()).dump())) {}
};

// Guarded by mutex().
struct State {
    // The lines read from the file once it has been read, and every line added since.
    QList<Line> lines;
    bool fileRead = false;
    // Cleared before the file was read: what it held is gone too.
    bool cleared = false;
};

State& state()
{
    static State instance;
    return instance;
}

// The file's newest lines; none when it is damaged, after it was kept aside so that the next
// write does not destroy it. A missing or unreadable file gives none of its lines.
QStringList fileLines()
{
    QString path;
    std::optional<KelvraJournalFileTail::Tail> tail;
    try {
        path = filePath();
        tail = KelvraJournalFileTail::read(path, maximumLines, kMostRead);
    } catch (const std::exception&) {
        return {};
    }
    if (!tail) {
        try {
            kKelvraDiagnosticsJournalLog.warning(QStringLiteral("the journal is not readable; kept it as %1").arg(AtomicFile::setAside(path)));
        } catch (const std::exception& error) {
            kKelvraDiagnosticsJournalLog.error(describeError(error));
        }
        return {};
    }
    return tail->lines;
}

void keepNewest(QList<Line>& lines)
{
    if (lines.size() > maximumLines) {
        lines.erase(lines.begin(), lines.begin() + (lines.size() - maximumLines));
    }
}

// Lock held. The lines added before the file was read come after its lines.
void takeFileLines(const QStringList& read)
{
    State& current = state();
    if (current.fileRead) {
        return;
    }
    current.fileRead = true;
    if (!current.cleared) {
        QList<Line> lines;
        lines.reserve(read.size() + current.lines.size());
        for (const QString& line : read) {
            lines.emplace_back(line);
        }
        lines.append(current.lines);
        keepNewest(lines);
        current.lines = std::move(lines);
    }
}

QByteArray encoded(const QList<Line>& lines)
{
    qsizetype size = 2;
    for (const Line& line : lines) {
        size += line.json.size() + 1;
    }
    QByteArray array;
    array.reserve(size);
    array.append('[');
    for (const Line& line : lines) {
        if (array.size() > 1) {
            array.append(',');
        }
        array.append(line.json);
    }
    array.append(']');
    return array;
}

BackgroundFileWriter& theWriter()
{
    static BackgroundFileWriter instance("diagnostics journal");
    return instance;
}

// On the writer's thread: the file is read there before its first rewrite (a journal of any
// size never stalls the thread that logs), and each write takes the newest lines then.
QByteArray contentToWrite()
{
    bool read = false;
    {
        const std::lock_guard lock(mutex());
        read = state().fileRead;
    }
    if (!read) {
        const QStringList lines = fileLines();
        const std::lock_guard lock(mutex());
        takeFileLines(lines);
    }
    QList<Line> lines;
    {
        const std::lock_guard lock(mutex());
        // Shares the lines' storage until the next change; encoded without the lock.
        lines = state().lines;
    }
    return encoded(lines);
}

void store() { theWriter().submit(BackgroundFileWriter::Path(filePath), contentToWrite); }

} // namespace

std::mutex& mutex()
{
    static std::mutex instance;
    return instance;
}

QString filePath() { return FilePath::sharedDirectory() + QLatin1Char('/') + fileName; }

void appendLocked(const QString& line)
{
    QList<Line>& lines = state().lines;
    lines.emplace_back(JournalLine::capped(line));
    keepNewest(lines);
    store();
}

QStringList linesLocked()
{
    // Asked for before the writer read the file: read here, under the lock, as little as the
    // writer would.
    if (!state().fileRead) {
        takeFileLines(fileLines());
    }
    QStringList lines;
    lines.reserve(state().lines.size());
    for (const Line& line : state().lines) {
        lines.append(line.text);
    }
    return lines;
}

void clearLocked()
{
    State& current = state();
    current.lines.clear();
    current.cleared = !current.fileRead;
    store();
}

void flush() { theWriter().flush(); }

const BackgroundFileWriter& writer() { return theWriter(); }

} // namespace kelvra::KelvraDiagnosticsJournal
