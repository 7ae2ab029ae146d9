// The SSH window's texts in every language's word table, with their place holders kept.

#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/localization/KelvraLanguage.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace kelvra;

// Reads the JSON tables directly, without switching the language, so each table is checked for
// what it really holds. A text's key is the English text itself.
TEST(SSHWindowWords, EveryTextIsTranslatedWithItsPlaceHolders)
{
    // A text changed in the window must be changed here too, to the letter, or its lookup finds
    // nothing.
    const struct {
        QString english;
        QStringList placeHolders;
    } texts[] = {
        { QStringLiteral("Session ended."), {} },
        { QStringLiteral("Session ended (exit %1)."), { QStringLiteral("%1") } },
        { QStringLiteral("Session ended (exit %1, signal %2)."), { QStringLiteral("%1"), QStringLiteral("%2") } },
        { QStringLiteral("Connection failed: %1"), { QStringLiteral("%1") } },
        { QStringLiteral("Close"), {} },
        { QStringLiteral("New Window"), {} },
        { QStringLiteral("File"), {} },
        { QStringLiteral("Paste Text?"), {} },
        { QStringLiteral("The text holds line breaks or control characters, which the remote shell may run at once."), {} },
        { QStringLiteral("Paste"), {} },
        { QStringLiteral("Allow Clipboard Access?"), {} },
        { QStringLiteral("A program in the terminal wants to read the clipboard."), {} },
        { QStringLiteral("Allow"), {} },
        { QStringLiteral("Cancel"), {} },
    };
    for (KelvraLanguage language : KelvraLanguage::allCases()) {
        // The keys are already the English texts, so there is nothing to compare.
        if (language == KelvraLanguage::en) {
            continue;
        }
        SCOPED_TRACE(language.rawValue().toStdString());
        QFile file(KelvraBundleWords::folder(language) + QStringLiteral("/tailscale.json"));
        // ASSERT ends the whole test, so languages after one whose table cannot be opened are not
        // looked at.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Malformed JSON gives an empty object, and every text then shows up as missing.
        const QJsonObject words = QJsonDocument::fromJson(file.readAll()).object();
        int sameAsEnglish = 0;
        for (const auto& text : texts) {
            const QString translation = words.value(text.english).toString();
            EXPECT_FALSE(translation.isEmpty()) << "missing: " << text.english.toStdString();
            for (const QString& placeHolder : text.placeHolders) {
                // Exactly once: without it the value would be lost, and QString::arg fills every
                // occurrence, so a second one would show the value twice.
                EXPECT_EQ(translation.count(placeHolder), 1) << translation.toStdString();
            }
            sameAsEnglish += translation == text.english ? 1 : 0;
        }
        // "File" reads the same in a few languages; a copied table is none.
        EXPECT_LE(sameAsEnglish, 1);
    }
}
