/*
 * Parses build numbers and dotted versions strictly, forms the display texts and compares two
 * versions. Text has to pass isAsciiDigits() before toLongLong() converts it, since that
 * conversion alone would tolerate surrounding blanks. The overloads without arguments feed the
 * values fixed at build time through the same rules as stored ones.
 */
#include "ApplicationLibrary/account/KelvraUiConfig.h"

#include <QStringList>

#ifndef KELVRA_BUILD_NUMBER_TEXT
#error "KELVRA_BUILD_NUMBER_TEXT must be defined by the build"
#endif
#ifndef KELVRA_VERSION_NAME
#error "KELVRA_VERSION_NAME must be defined by the build"
#endif

namespace kelvra {
namespace {

bool isAsciiDigits(QStringView text)
{
    // Empty text fails, which rejects a lone sign in buildNumber() and an empty piece in
    // versionComponents().
    if (text.isEmpty()) {
        return false;
    }
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

} // namespace

qint64 KelvraUiConfig::buildNumber(const std::optional<QString>& buildVersion)
{
    const QString text = buildVersion.value_or(QStringLiteral("0"));
    QStringView digits(text);
    if (digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-'))) {
        digits = digits.mid(1);
    }
    if (!isAsciiDigits(digits)) {
        return 0;
    }
    bool ok = false;
    // Converts the whole text, sign included, so "-12" gives -12. "9223372036854775808" passes the
    // digit test but overflows, which gives 0.
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? value : 0;
}

QString KelvraUiConfig::version(const std::optional<QString>& shortVersion)
{
    return shortVersion.value_or(QStringLiteral("0"));
}

qint64 KelvraUiConfig::buildNumber() { return buildNumber(QStringLiteral(KELVRA_BUILD_NUMBER_TEXT)); }

QString KelvraUiConfig::version() { return version(QStringLiteral(KELVRA_VERSION_NAME)); }

QString KelvraUiConfig::versionFull()
{
    return version() + QStringLiteral(" (") + QString::number(buildNumber()) + QLatin1Char(')');
}

QString KelvraUiConfig::versionDisplay() { return QLatin1Char('v') + version(); }

std::optional<QList<qint64>> KelvraUiConfig::versionComponents(const QString& version)
{
    QList<qint64> components;
    // Empty pieces are kept so that "1..2" or "1." fails the digit test instead of passing as a
    // shorter version.
    for (const QString& piece : version.split(QLatin1Char('.'), Qt::KeepEmptyParts)) {
        if (!isAsciiDigits(piece)) {
            return std::nullopt;
        }
        bool ok = false;
        const qint64 value = piece.toLongLong(&ok, 10);
        if (!ok) {
            return std::nullopt;
        }
        components.append(value);
    }
    return components;
}

bool KelvraUiConfig::isNewerVersion(const QString& candidate, const QString& reference)
{
    const auto newer = versionComponents(candidate);
    const auto older = versionComponents(reference);
    if (!newer || !older) {
        return false;
    }
    const qsizetype length = std::max(newer->size(), older->size());
    // The first differing position decides: "1.10" is newer than "1.9.5" because 10 > 9 at index
    // 1. "1.2" against "1.2.0" finds no difference, so neither is newer.
    for (qsizetype i = 0; i < length; ++i) {
        const qint64 a = newer->value(i, 0);
        const qint64 b = older->value(i, 0);
        if (a != b) {
            return a > b;
        }
    }
    return false;
}

} // namespace kelvra
