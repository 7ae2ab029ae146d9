/*
 * Translates English words through JSON tables stored in one resource folder per language.
 * localized looks in the chosen language and turns to standard, which uses the system's language,
 * when the chosen one has no folder. Both get their tables from tablesOf, which reads a folder on
 * first use and keeps the result behind a mutex, so lookups may come from several threads.
 */
#include "ApplicationLibrary/localization/KelvraBundleWords.h"

#include "Library/core/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

#include <optional>

namespace kelvra {

namespace {

using WordTable = QHash<QString, QString>;

const SystemLog& log()
{
    static const SystemLog instance("KelvraBundleWords");
    return instance;
}

WordTable readTables(const QString& folder)
{
    WordTable words;
    // Files are read in name order and insert replaces an existing key, so the later file wins: a
    // word in both a.json and b.json takes its text from b.json.
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        QFile file(folder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        QJsonParseError error {};
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            log().warning(QStringLiteral("ignoring word table %1: not a JSON object").arg(file.fileName()));
            continue;
        }
        const QJsonObject object = document.object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // Entries that are not strings are left out, so looking them up yields the English
            // key.
            if (it.value().isString()) {
                words.insert(it.key(), it.value().toString());
            }
        }
    }
    return words;
}

// Word tables are resources and never change while the program runs, so each folder is
// read once. No value means the language has no folder.
std::optional<WordTable> tablesOf(KelvraLanguage language)
{
    static QMutex mutex;
    static QHash<KelvraLanguage, std::optional<WordTable>> cache;
    // Held while the files are read too, so two threads asking for the same language do not both
    // load it. Code called from here must not come back into tablesOf, because the mutex is not
    // recursive.
    QMutexLocker lock(&mutex);
    const auto found = cache.constFind(language);
    // A stored entry without a value counts as found, so a missing folder is not probed again.
    if (found != cache.constEnd()) {
        return *found;
    }
    const QString folder = KelvraBundleWords::folder(language);
    std::optional<WordTable> tables;
    // A folder without usable files still gives a value, an empty table. Its words then come out
    // in English, not in the system's language.
    if (QDir(folder).exists()) {
        tables = readTables(folder);
    }
    cache.insert(language, tables);
    return tables;
}

} // namespace

QString KelvraBundleWords::folder(KelvraLanguage language)
{
    return QStringLiteral(":/Localization/") + language.rawValue() + QStringLiteral(".lproj");
}

QString KelvraBundleWords::localized(const QString& english)
{
    return localized(english, KelvraLanguage::current());
}

QString KelvraBundleWords::localized(const QString& english, KelvraLanguage language)
{
    // The keys are English: a user who chose English gets them, whatever the system speaks.
    if (language == KelvraLanguage::en) {
        return english;
    }
    const std::optional<WordTable> tables = tablesOf(language);
    // Only a missing folder leads to the system's language. A single word missing from an existing
    // table falls back to English below.
    if (!tables) {
        return standard(english);
    }
    return tables->value(english, english);
}

QString KelvraBundleWords::standard(const QString& english)
{
    // English has no shortcut here, unlike in localized: if the system speaks English and an
    // English table exists, its entries are used.
    const std::optional<WordTable> tables = tablesOf(KelvraLanguage::system());
    return tables ? tables->value(english, english) : english;
}

} // namespace kelvra
