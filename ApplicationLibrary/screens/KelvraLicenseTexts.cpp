/*
 * Loads the licence files, each decoded whole or skipped, and cuts them into one list of
 * paragraphs.
 */
#include "ApplicationLibrary/screens/KelvraLicenseTexts.h"

#include <QFile>
#include <QStringDecoder>

#include <optional>

namespace kelvra::KelvraLicenseTexts {

namespace {

std::optional<QString> readUtf8(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // A decoder object is used because it reports malformed bytes; QString::fromUtf8 would
    // silently replace them.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(file.readAll());
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

} // namespace

QStringList splitParagraphs(const QString& text)
{
    // Keeping empty parts turns "a", four line feeds, "b" into "a", "", "b".
    return text.split(QStringLiteral("\n\n"), Qt::KeepEmptyParts);
}

QStringList paragraphs(const QString& folder)
{
    QStringList result;
    for (const QString& name : {gplFile, noticesFile}) {
        if (const std::optional<QString> text = readUtf8(folder + QLatin1Char('/') + name)) {
            result.append(splitParagraphs(*text));
        }
    }
    return result;
}

} // namespace kelvra::KelvraLicenseTexts
