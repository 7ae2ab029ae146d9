/*
 * Turns a byte count into text with at most one decimal, so 1500 reads "1.5 kB" in English;
 * negative counts are treated like zero.
 */
#include "ApplicationLibrary/settings/FileSizeText.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/localization/KelvraLanguage.h"

#include <QLocale>

namespace kelvra {

QString fileSizeText(qint64 bytes)
{
    if (bytes <= 0) {
        return KelvraBundleWords::standard(QStringLiteral("Zero KB"));
    }
    return QLocale(KelvraLanguage::system().rawValue()).formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

} // namespace kelvra
