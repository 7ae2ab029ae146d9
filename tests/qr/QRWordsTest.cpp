// The sharing and scanning texts in every language's word table.

#include "tests/support/TestSupport.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/localization/KelvraLanguage.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace kelvra;

namespace {

// Every text the sheets look up, by its English key.
const QStringList texts = {
    QStringLiteral("FPS"),
    QStringLiteral("Slice Size"),
    QStringLiteral("What is QRS"),
    QStringLiteral("Close"),
    QStringLiteral("Camera"),
    QStringLiteral("Cancel"),
    QStringLiteral("Done"),
    QStringLiteral("Camera Access Denied"),
    QStringLiteral("Please allow camera access in your desktop's privacy settings, or check that you may use the video device, to scan QR codes."),
    QStringLiteral("Open Settings"),
    QStringLiteral("Camera is not available"),
    QStringLiteral("Camera access denied"),
    QStringLiteral("Invalid QR code"),
    QStringLiteral("Failed to decode QRS data"),
    QStringLiteral("scan QR code"),
    QStringLiteral("Failed to scan QR code"),
};

// The word table of one language. A file that cannot be opened, is not valid JSON or holds no
// object gives an empty table, which the test treats as missing.
QJsonObject table(KelvraLanguage language)
{
    QFile file(KelvraBundleWords::folder(language) + QStringLiteral("/qr.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

TEST(QRWords, EveryTextHasATranslationInEveryLanguage)
{
    for (KelvraLanguage language : KelvraLanguage::allCases()) {
        // The English texts are the keys themselves, so there is nothing to look up.
        if (language == KelvraLanguage::en) {
            continue;
        }
        SCOPED_TRACE(language.rawValue().toStdString());
        const QJsonObject words = table(language);
        // A missing table ends the whole test here, so languages after it are not checked in that
        // run.
        ASSERT_FALSE(words.isEmpty()) << "no table";
        int sameAsEnglish = 0;
        for (const QString& text : texts) {
            // A key that is absent and a value that is not a string both read as an empty string,
            // so one check covers both.
            const QString translation = words.value(text).toString();
            EXPECT_FALSE(translation.isEmpty()) << "missing: " << text.toStdString();
            sameAsEnglish += translation == text ? 1 : 0;
        }
        // The opposite direction: a key outside the list fails too. Together with the loop above
        // this keeps the keys of the table equal to the list, so a text added to or dropped from
        // the sheets must change in both places.
        for (auto it = words.begin(); it != words.end(); ++it) {
            EXPECT_TRUE(texts.contains(it.key())) << "unknown key: " << it.key().toStdString();
        }
        // "FPS" and "Camera" read the same in some languages; a copied table is none.
        EXPECT_LE(sameAsEnglish, 2);
    }
}
