#include "ApplicationLibrary/account/KelvraDiagnosticsJournal.h"

#include "Library/core/AtomicFile.h"
#include "Library/core/BackgroundFileWriter.h"
#include "Library/core/Error.h"
#include "Library/core/FilePath.h"
#include "Library/core/JournalLine.h"
#include "Library/core/SystemLog.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <optional>

namespace kelvra::KelvraDiagnosticsJournal {
namespace {

const SystemLog kKelvraDiagnosticsJournalLog("KelvraDiagnosticsJournal");

std::optional<QStringList> gLines;

std::optional<QStringList> decodedLines(const QByteArray& data)
{
    const nlohmann::json value = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
    if (!value.is_array()) {
        return std::nullopt;
    }
    QStringList lines;
    for (const nlohmann::json& entry : value) {
        if (!entry.is_string()) {
            return std::nullopt;
        }
        lines.append(QString::fromStdString(entry.get<std::string>()));
    }
    return lines;
}

// A missing or unreadable file gives an empty journal; a malformed one too, and it is kept
// aside, so that the next line written does not destroy it.
QStringList readFile()
{
    QByteArray data;
    QString path;
    try {
        path = filePath();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        data = file.readAll();
    } catch (const std::exception&) {
        return {};
    }
    if (data.trimmed().isEmpty()) {
        return {};
    }
    std::optional<QStringList> decoded = decodedLines(data);
    if (!decoded) {
        try {
            kKelvraDiagnosticsJournalLog.warning(QStringLiteral("the journal is not readable; kept it as %1").arg(AtomicFile::setAside(path)));
        } catch (const std::exception& error) {
            kKelvraDiagnosticsJournalLog.error(describeError(error));
        }
        return {};
    }
    QStringList lines = std::move(*decoded);
    if (lines.size() > maximumLines) {
        lines = lines.mid(lines.size() - maximumLines);
    }
    return lines;
}

QStringList& lines()
{
    if (!gLines) {
        gLines = readFile();
    }
    return *gLines;
}

QByteArray encoded(const QStringList& lines)
{
    nlohmann::json array = nlohmann::json::array();
    for (const QString& line : lines) {
        array.push_back(line.toStdString());
    }
    return QByteArray::fromStdString(array.dump());
}

BackgroundFileWriter& theWriter()
{
    static BackgroundFileWriter instance("diagnostics journal");
    return instance;
}

// The copy shares the lines' storage until the next change, so handing it over is cheap.
void store(const QStringList& lines)
{
    theWriter().submit(BackgroundFileWriter::Path(filePath), [lines] { return encoded(lines); });
}

} // namespace

std::mutex& mutex()
{
    static std::mutex instance;
    return instance;
}

QString filePath() { return FilePath::sharedDirectory() + QLatin1Char('/') + fileName; }

void appendLocked(const QString& line)
{
    QStringList& current = lines();
    if (current.size() > maximumLines - 1) {
        current.erase(current.begin(), current.begin() + (current.size() - (maximumLines - 1)));
    }
    current.append(JournalLine::capped(line));
    store(current);
}

QStringList linesLocked() { return lines(); }

void clearLocked()
{
    lines().clear();
    store({});
}

void flush() { theWriter().flush(); }

const BackgroundFileWriter& writer() { return theWriter(); }

} // namespace kelvra::KelvraDiagnosticsJournal
