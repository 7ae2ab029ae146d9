/*
 * Stores the program-wide language preference and serves the value found at the first read.
 * Storing changes only the user defaults; the value handed out stays fixed until it is read again.
 * A mutex guards that remembered value, so threads asking at the same time share one read.
 * Identifiers are brought to canonical form both when stored and when read, so a list written in
 * another form still works.
 */
#include "ApplicationLibrary/localization/KelvraPreferredLanguages.h"

#include "Library/storage/UserDefaults.h"

#include <QMutex>
#include <QRegularExpression>

namespace kelvra {

namespace {

QMutex& startUpMutex()
{
    static QMutex mutex;
    return mutex;
}

// Empty until the first read; then the value read, which may be none.
std::optional<std::optional<QString>>& startUpValue()
{
    static std::optional<std::optional<QString>> value;
    return value;
}

std::optional<QString> readFirst()
{
    const std::optional<QStringList> list = KelvraPreferredLanguages::stored();
    if (!list) {
        return std::nullopt;
    }
    // first() needs a non-empty list, which stored() guarantees by turning an empty one into none.
    const QString first = KelvraPreferredLanguages::canonicalIdentifier(list->first());
    // An entry that does not begin with a language code counts as no preference, so the system's
    // locale is used.
    return first.isEmpty() ? std::nullopt : std::optional<QString>(first);
}

} // namespace

const QString KelvraPreferredLanguages::key = QStringLiteral("kelvra_preferred_languages");

QString KelvraPreferredLanguages::canonicalIdentifier(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[-_]"));
    static const QRegularExpression language(QStringLiteral("^[A-Za-z]{2,8}$"));
    static const QRegularExpression script(QStringLiteral("^[A-Za-z]{4}$"));
    static const QRegularExpression region(QStringLiteral("^([A-Za-z]{2}|[0-9]{3})$"));
    const QStringList pieces = text.trimmed().split(separators, Qt::SkipEmptyParts);
    if (pieces.isEmpty() || !language.match(pieces.first()).hasMatch()) {
        return {};
    }
    QStringList canonical { pieces.first().toLower() };
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QString& piece = pieces.at(i);
        // The shape of a piece decides its letter case: four letters are a script, two letters or
        // three digits a region, and the rest is lowercased. "ZH_hant_tw" gives "zh", "Hant",
        // "TW", joined as "zh-Hant-TW".
        if (script.match(piece).hasMatch()) {
            canonical << piece.left(1).toUpper() + piece.mid(1).toLower();
        } else if (region.match(piece).hasMatch()) {
            canonical << piece.toUpper();
        } else {
            canonical << piece.toLower();
        }
    }
    return canonical.join(QLatin1Char('-'));
}

std::optional<QStringList> KelvraPreferredLanguages::stored()
{
    const std::optional<QStringList> list = UserDefaults::standard().stringList(key);
    if (!list || list->isEmpty()) {
        return std::nullopt;
    }
    return list;
}

void KelvraPreferredLanguages::store(const std::optional<QString>& code)
{
    if (code) {
        UserDefaults::standard().set(key, QStringList { canonicalIdentifier(*code) });
    } else {
        UserDefaults::standard().remove(key);
    }
}

std::optional<QString> KelvraPreferredLanguages::atStartUp()
{
    QMutexLocker lock(&startUpMutex());
    // The outer optional records that a read took place. A read that found nothing is remembered
    // too, so a preference stored later does not show up in the running program.
    if (!startUpValue()) {
        startUpValue() = readFirst();
    }
    return *startUpValue();
}

void KelvraPreferredLanguages::readAgain()
{
    QMutexLocker lock(&startUpMutex());
    startUpValue() = readFirst();
}

} // namespace kelvra
