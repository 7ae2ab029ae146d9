/*
 * Splits a POSIX locale name into the language and region that select the interface language. The
 * current locale comes from the first non-empty variable of the environment, or "C" when none is
 * set, and is parsed by the same function that also serves stored identifiers. Each thread keeps
 * its last parsed result, so no lock is needed.
 */
#include "ApplicationLibrary/localization/KelvraLocale.h"

#include <QRegularExpression>

#include <optional>

namespace kelvra {

namespace {

bool isLanguageCode(const QString& piece)
{
    static const QRegularExpression letters(QStringLiteral("^[A-Za-z]{2,8}$"));
    return letters.match(piece).hasMatch();
}

bool isRegionCode(const QString& piece)
{
    static const QRegularExpression region(QStringLiteral("^([A-Za-z]{2}|[0-9]{3})$"));
    return region.match(piece).hasMatch();
}

} // namespace

KelvraLocale KelvraLocale::fromPosixName(const QString& name)
{
    QString identifier = name.trimmed();
    // "de_DE.UTF-8@euro" becomes "de_DE", and "C.UTF-8" becomes "C" in time for the test below.
    identifier = identifier.section(QLatin1Char('@'), 0, 0).section(QLatin1Char('.'), 0, 0);

    KelvraLocale locale;
    locale.identifier = identifier;
    // Without this test "POSIX", five letters long, would pass as a language code.
    if (identifier == QLatin1String("C") || identifier == QLatin1String("POSIX")) {
        return locale;
    }
    static const QRegularExpression separators(QStringLiteral("[-_]"));
    const QStringList pieces = identifier.split(separators, Qt::SkipEmptyParts);
    if (pieces.isEmpty() || !isLanguageCode(pieces.first())) {
        return locale;
    }
    locale.languageCode = pieces.first().toLower();
    // The search starts after the language, since "pt" itself has the shape of a region. In
    // "zh-Hant_CN" the four-letter "Hant" is passed over and "CN" is taken.
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        if (isRegionCode(pieces.at(i))) {
            locale.regionCode = pieces.at(i).toUpper();
            break;
        }
    }
    return locale;
}

KelvraLocale KelvraLocale::current()
{
    QString name = QStringLiteral("C");
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const QString value = qEnvironmentVariable(variable); !value.isEmpty()) {
            name = value;
            break;
        }
    }
    // Every word a screen shows asks for it: the name is parsed again only when it changed.
    thread_local QString parsedName;
    thread_local std::optional<KelvraLocale> parsed;
    if (!parsed || name != parsedName) {
        parsed = fromPosixName(name);
        parsedName = name;
    }
    return *parsed;
}

} // namespace kelvra
