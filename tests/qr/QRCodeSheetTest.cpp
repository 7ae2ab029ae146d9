// The still QR sheets and the import link they carry.

#include "tests/qr/QRReader.h"
#include "tests/support/TestSupport.h"

#include "ApplicationLibrary/qr/QRCodeSheet.h"
#include "ApplicationLibrary/qr/QRCodeView.h"
#include "ApplicationLibrary/qr/URLQRCodeSheet.h"
#include "Library/engine/ZovavuRemoteProfileImportLink.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;

namespace {

// The code as a reader sees it on a light sheet.
std::optional<QString> readBack(QRCodeView& view)
{
    // The image has transparent parts, so it is laid over white first to give the reader a light
    // ground around the dark modules.
    const QImage code = view.image();
    QImage shown(code.size(), QImage::Format_ARGB32);
    shown.fill(Qt::white);
    // The painter is a temporary and ends with this statement, so the drawing is finished before
    // the picture is read.
    QPainter(&shown).drawImage(0, 0, code);
    return readQRText(shown);
}

} // namespace

TEST(QRCodeSheet, TheCodeCarriesTheImportLinkOfTheProfile)
{
    struct Case {
        QString name;
        QString url;
    };
    // The cases carry what a link has to escape: spaces in the name, '?', '&' and '#' inside the
    // profile's URL, and letters outside ASCII. Unescaped, the '&' or '#' would cut the inner URL
    // short when the link is parsed.
    for (const Case& test : { Case { QStringLiteral("Work"), QStringLiteral("https://example.com/profile.json") },
             Case { QStringLiteral("Home office 2"), QStringLiteral("https://example.com/p?id=7&token=a#frag") },
             Case { QStringLiteral("Café Zürich 東京"), QStringLiteral("http://example.org/sub") } }) {
        SCOPED_TRACE(test.name.toStdString());
        QRCodeSheet sheet(test.name, test.url);
        // Sized and shown before the code is looked at, so that the layout has given the view its
        // width.
        sheet.resize(400, 400);
        sheet.show();
        auto* code = sheet.findChild<QRCodeView*>();
        ASSERT_TRUE(code);
        EXPECT_GE(code->width(), QRCodeView::minimumSide);
        const std::optional<QString> text = readBack(*code);
        ASSERT_TRUE(text);
        // The text is compared with the link builder and then parsed back, so an error that
        // builder and sheet share would still show as a wrong name or URL.
        EXPECT_EQ(*text, ZovavuBuildRemoteProfileImportLink(test.name, test.url));
        const std::optional<ZovavuRemoteProfileImportLink> parsed = ZovavuParseRemoteProfileImportLink(*text);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->name, test.name);
        EXPECT_EQ(parsed->url, test.url);
        EXPECT_EQ(code->image().pixelColor(0, 0).alpha(), 0) << "the sheet shows through the quiet zone";
        // This sheet has neither title nor buttons; the missing title is checked through the
        // accessor and through the widget tree.
        EXPECT_FALSE(sheet.title());
        EXPECT_FALSE(sheet.findChild<QLabel*>(QStringLiteral("kelvra.sheet.title")));
        EXPECT_FALSE(sheet.doneButton());
        EXPECT_TRUE(sheet.findChildren<QPushButton*>().isEmpty());
    }
}

TEST(QRCodeSheet, AURLSheetShowsItsTitleAndTheURL)
{
    // The raw space is deliberate here: this sheet must encode the URL exactly as given, with no
    // escaping and no import link around it.
    const QString url = QStringLiteral("https://login.example.net/a/4f3c9e?code=x y");
    URLQRCodeSheet sheet(url, QStringLiteral("Auth URL"));
    sheet.resize(400, 460);
    sheet.show();
    auto* title = sheet.findChild<QLabel*>(QStringLiteral("kelvra.sheet.title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Auth URL"));
    EXPECT_FALSE(sheet.doneButton());
    auto* code = sheet.findChild<QRCodeView*>();
    EXPECT_EQ(readBack(*code), url);
    const QImage image = code->image();
    // The middle of the second pixel row lies in the quiet zone above the code, which must be
    // transparent here too.
    EXPECT_EQ(image.pixelColor(image.width() / 2, 1).alpha(), 0);
}
