#include "ApplicationLibrary/account/KelvraDiagnosticsJournal.h"

#include "Library/core/AtomicFile.h"
#include "Library/core/Error.h"
#include "Library/core/FilePath.h"
#include "Library/core/KelvraProtectedFile.h"
#include "Library/core/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <optional>

namespace kelvra::KelvraDiagnosticsJournal {
namespace {

const SystemLog kLog("KelvraDiagnosticsJournal");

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
            kLog.warning(QStringLiteral("the journal is not readable; kept it as %1").arg(AtomicFile::setAside(path)));
        } catch (const std::exception& error) {
            kLog.error(describeError(error));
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

void writeFile(const QStringList& lines)
{
    try {
        const QString path = filePath();
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
            return;
        }
        nlohmann::json array = nlohmann::json::array();
        for (const QString& line : lines) {
            array.push_back(line.toStdString());
        }
        AtomicFile::write(path, QByteArray::fromStdString(array.dump()));
        try {
            KelvraProtectedFile::protect(path);
        } catch (const std::exception&) {
            // The file lies in the private shared directory either way.
        }
    } catch (const std::exception& error) {
        kLog.warning(QStringLiteral("journal not written: %1").arg(describeError(error)));
    }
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
    current.append(line);
    writeFile(current);
}

QStringList linesLocked() { return lines(); }

void clearLocked()
{
    lines().clear();
    writeFile({});
}

} // namespace kelvra::KelvraDiagnosticsJournal
