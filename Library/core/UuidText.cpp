/*
 * Checks, parses and writes UUID text, with parse relying on isUuid for the strict form.
 */
#include "Library/core/UuidText.h"

#include <QRegularExpression>

namespace kelvra::UuidText {

bool isUuid(const QString& text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")));
    return pattern.match(text).hasMatch();
}

std::optional<QUuid> parse(const QString& text)
{
    // QUuid::fromString also takes text in braces, so the strict check has to come first.
    if (!isUuid(text)) {
        return std::nullopt;
    }
    return QUuid::fromString(text);
}

QString upperCase(const QUuid& uuid) { return uuid.toString(QUuid::WithoutBraces).toUpper(); }

QString random() { return upperCase(QUuid::createUuid()); }

} // namespace kelvra::UuidText
