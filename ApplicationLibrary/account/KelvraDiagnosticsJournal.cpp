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

// A missing, unreadable or malformed file gives an empty journal.
QStringList readFile()
{
    QByteArray data;
    try {
        QFile file(filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        data = file.readAll();
    } catch (const std::exception&) {
        return {};
    }
    nlohmann::json value;
    try {
        value = nlohmann::json::parse(data.begin(), data.end());
    } catch (const nlohmann::json::exception&) {
        return {};
    }
    if (!value.is_array()) {
        return {};
    }
    QStringList lines;
    for (const nlohmann::json& entry : value) {
        if (!entry.is_string()) {
            return {};
        }
        lines.append(QString::fromStdString(entry.get<std::string>()));
    }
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
