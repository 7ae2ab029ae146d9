// The about, privacy-policy and licences screens: the two version lines, the policy's
// sections, the component rows and their links, the full licence texts (both files, one,
// none; paragraphs split at empty lines; selection and copy), and the pictures.

#include "ApplicationLibrary/account/KelvraUiConfig.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/screens/KelvraAboutView.h"
#include "ApplicationLibrary/screens/KelvraLegalContent.h"
#include "ApplicationLibrary/screens/KelvraLicenseTexts.h"
#include "ApplicationLibrary/screens/KelvraOpenSourceLicensesView.h"
#include "ApplicationLibrary/screens/KelvraParagraphList.h"
#include "ApplicationLibrary/screens/KelvraPrivacyPolicyView.h"
#include "tests/foundation/RenderSupport.h"
#include "tests/screens/AccountScreensSupport.h"
#include "tests/screens/ScreensTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kelvra {

namespace {

using test::child;

// Drives the about, privacy-policy and licences screens much as a user would: a test builds a
// screen, renders it, taps children found by object name, then reads back labels, paragraphs,
// opened addresses or the clipboard. Licenses bundles the licences screen with the steps its tests
// repeat, and a temporary folder replaces the built-in texts where a test must control the files.
// Tests that open addresses route them to a recorder and remove the handlers afterwards. The
// paragraph list is measured in batches from the event loop, so tests that depend on its size wait
// first. The expected version strings come from compile-time macros, not from the screens under
// test.
const QString versionName = QStringLiteral(KELVRA_TEST_VERSION_NAME);
const QString buildNumber = QStringLiteral(KELVRA_TEST_BUILD_NUMBER);

// One component for each case a row can meet: a web address that opens, no address at all, and an
// address that is present but must not be opened.
QList<KelvraOpenSourceComponent> sampleComponents()
{
    return {
        KelvraOpenSourceComponent(QStringLiteral("Kelvra for Linux"), QStringLiteral("GPL-3.0-or-later"),
                                  QStringLiteral("The application itself."), QStringLiteral("https://kelvra.example/sources/")),
        KelvraOpenSourceComponent(QStringLiteral("Offline part"), QStringLiteral("MIT License"), QStringLiteral("Has no address."),
                                  std::nullopt),
        KelvraOpenSourceComponent(QStringLiteral("Odd part"), QStringLiteral("MIT License"), QStringLiteral("A local address."),
                                  QStringLiteral("file:///etc/passwd")),
    };
}

// Returns void because ASSERT_TRUE leaves the function with a plain return. Truncating lets a test
// replace a file without remains of the old text, and the QFile destructor closes it, so the
// content can be read as soon as this returns.
void writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Owns a rendered licences screen, by default with the built-in texts and the real components. The
// back action captures this, so the object has to stay where it was constructed for as long as the
// view can call it.
struct Licenses {
    explicit Licenses(QString folder = KelvraLicenseTexts::resourceFolder,
                      QList<KelvraOpenSourceComponent> components = KelvraLegalContent::openSourceComponents(),
                      KelvraLanguage language = KelvraLanguage::en)
        : view(std::make_unique<KelvraOpenSourceLicensesView>(test::stringsFor(language), components, [this] { ++backs; },
                                                              nullptr, std::move(folder)))
    {
        // Direction comes before the render so that the first layout already runs the right way
        // for the language.
        view->setLayoutDirection(test::direction(language));
        test::render(*view, test::sheetSize);
    }

    // Each call flips between open and closed, so tests must keep track of the state. Handling the
    // pending events afterwards lets the change take effect before the caller looks at the list.
    void toggle() const
    {
        test::tap(child<QWidget>(*view, QStringLiteral("kelvra.licenses.fullTexts")));
        QApplication::processEvents();
    }

    QStringList paragraphs() const { return view->paragraphList()->paragraphs(); }
    // Visibility is separate from content: an opened list can be shown and still hold no
    // paragraphs, as happens when both files are missing.
    bool listShown() const { return test::visibleIn(view->paragraphList(), *view); }

    std::unique_ptr<KelvraOpenSourceLicensesView> view;
    int backs = 0;
};

TEST(KelvraLegalScreensTest, TheVersionLinesOfAboutAndPrivacy)
{
    const KelvraStrings strings = test::stringsFor(KelvraLanguage::en);
    // The two screens format the version differently: about appends the build number in brackets,
    // while the privacy screen puts a "v" in front and leaves the build out.
    EXPECT_EQ(KelvraAboutView::versionLine(strings), QStringLiteral("App version ") + versionName + QStringLiteral(" (") + buildNumber + QLatin1Char(')'));
    EXPECT_EQ(KelvraPrivacyPolicyView::versionLine(strings), QStringLiteral("App version v") + versionName);
    // The complete literals can be checked only in a build with exactly these numbers; other
    // builds rely on the two composed expectations above.
    if (versionName == QLatin1String("1.24.0") && buildNumber == QLatin1String("429")) {
        EXPECT_EQ(KelvraAboutView::versionLine(strings), QStringLiteral("App version 1.24.0 (429)"));
        EXPECT_EQ(KelvraPrivacyPolicyView::versionLine(strings), QStringLiteral("App version v1.24.0"));
    }
    // Nothing is rendered before the labels are read, so the constructor itself must have filled
    // them in.
    KelvraAboutView about(strings, {}, {});
    EXPECT_EQ(child<KelvraTextLabel>(about, QStringLiteral("kelvra.about.version"))->text(), KelvraAboutView::versionLine(strings));
    EXPECT_EQ(child<KelvraTextLabel>(about, QStringLiteral("kelvra.about.company"))->text(), QStringLiteral("Holvrenta Limited"));
    EXPECT_EQ(child<KelvraTextLabel>(about, QStringLiteral("kelvra.about.supportEmail"))->text(), KelvraLegalContent::supportEmail());
}

TEST(KelvraLegalScreensTest, TheAboutButtonsAndTheCommonBackIdentifier)
{
    const KelvraStrings strings = test::stringsFor(KelvraLanguage::en);
    int backs = 0;
    int licenses = 0;
    KelvraAboutView about(strings, [&] { ++backs; }, [&] { ++licenses; });
    KelvraPrivacyPolicyView privacy(strings, KelvraLegalContent::privacyPolicy(KelvraLanguage::en), [&] { ++backs; });
    KelvraOpenSourceLicensesView licences(strings, sampleComponents(), [&] { ++backs; });
    // One object name has to find the back button on all three screens, and one counter collects
    // the presses, so the total must reach 3. The list type is spelled out because the pointers
    // have three different types, from which no common one would be deduced.
    for (QWidget* screen : std::initializer_list<QWidget*> {&about, &privacy, &licences}) {
        test::render(*screen, test::sheetSize);
        test::press(*screen, QStringLiteral("kelvra.screen.back"));
    }
    EXPECT_EQ(backs, 3);
    test::press(about, QStringLiteral("kelvra.about.licenses"));
    EXPECT_EQ(licenses, 1);
}

TEST(KelvraLegalScreensTest, ThePolicyShowsEverySectionInOrder)
{
    const QList<KelvraLegalSection> sections = KelvraLegalContent::privacyPolicy(KelvraLanguage::ja);
    KelvraPrivacyPolicyView view(test::stringsFor(KelvraLanguage::ja), sections, {});
    test::render(view, test::sheetSize);
    // The labels are collected by their shared object name. Comparing counts first keeps the
    // indexing in range and shows that no section was left out or doubled.
    const QList<KelvraTextLabel*> titles = view.findChildren<KelvraTextLabel*>(QStringLiteral("kelvra.privacy.sectionTitle"));
    ASSERT_EQ(titles.size(), sections.size());
    for (qsizetype index = 0; index < sections.size(); ++index) {
        EXPECT_EQ(titles[index]->text(), sections[index].title);
        EXPECT_EQ(titles[index]->color(), KelvraColors::accent());
        if (index > 0) {
            // Positions are mapped to the view because a label's own y is relative to its parent.
            // Strictly growing values prove the order on screen, which the order of the child
            // objects alone would not.
            EXPECT_GT(titles[index]->mapTo(&view, QPoint()).y(), titles[index - 1]->mapTo(&view, QPoint()).y());
        }
    }
}

TEST(KelvraLegalScreensTest, AChevronOpensItsWebAddressOnce)
{
    test::UrlRecorder browser;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    // File addresses are caught as well, so a wrongly opened one would land in the recorder and
    // raise the count instead of reaching the desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &browser, "open");
    Licenses screen(KelvraLicenseTexts::resourceFolder, sampleComponents());
    const QList<QWidget*> rows = screen.view->findChildren<QWidget*>(QStringLiteral("kelvra.licenses.row"));
    ASSERT_EQ(rows.size(), 3);
    QWidget* application = rows[0];
    ASSERT_EQ(application->property("componentId").toString(), QStringLiteral("Kelvra for Linux"));
    test::tap(child<QWidget>(*application, QStringLiteral("kelvra.licenses.open")));
    // The rest of the row does not answer.
    test::tap(application, QPoint(10, 10));
    EXPECT_EQ(browser.opened, QList<QUrl> {QUrl(QStringLiteral("https://kelvra.example/sources/"))});
    // No address, no chevron; a local address opens nothing.
    EXPECT_EQ(rows[1]->findChild<QWidget*>(QStringLiteral("kelvra.licenses.open")), nullptr);
    // This row does have a chevron, because its component has an address; the refusal comes only
    // when it is tapped, so the count stays at 1.
    test::tap(child<QWidget>(*rows[2], QStringLiteral("kelvra.licenses.open")));
    EXPECT_EQ(browser.opened.size(), 1);
    // Handlers apply to the whole process while the recorder lives only in this test, so they are
    // removed before other tests run.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

TEST(KelvraLegalScreensTest, OnlyWebAddressesAreOpened)
{
    test::UrlRecorder browser;
    // The refused schemes get a handler too. Without one, an attempt to open such an address would
    // go unseen by the final count.
    for (const char* scheme : {"http", "https", "file", "javascript", "ftp", "mailto", "kelvra"}) {
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &browser, "open");
    }
    const std::pair<const char*, bool> cases[] = {
        {"https://www.qt.io/", true}, {"http://zlib.net/", true}, {"HTTPS://example.org/x", true},
        {"file:///etc/passwd", false}, {"javascript:alert(1)", false}, {"ftp://example.org/", false},
        {"mailto:a@b.example", false}, {"kelvra://import?url=x", false}, {"https://", false}, {"not a url", false}, {"", false},
    };
    for (const auto& [url, opens] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(KelvraOpenSourceLicensesView::openComponentAddress(QString::fromUtf8(url)), opens);
    }
    // Checks the effect and not just the return value: the three accepted addresses were really
    // opened, and the eight refused ones added nothing.
    EXPECT_EQ(browser.opened.size(), 3);
    for (const char* scheme : {"http", "https", "file", "javascript", "ftp", "mailto", "kelvra"}) {
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
}

TEST(KelvraLegalScreensTest, ParagraphsSplitAtEmptyLinesKeepingOtherLineFeeds)
{
    // Each pair of line feeds is used up from the left. Three in a row therefore split once and
    // leave the third at the start of the next paragraph, while four split twice with an empty
    // paragraph between. A trailing pair yields an empty last paragraph, and empty text gives one
    // empty paragraph, not an empty list.
    const std::pair<QString, QStringList> cases[] = {
        {QStringLiteral("a\nb\n\nc"), {QStringLiteral("a\nb"), QStringLiteral("c")}},
        {QStringLiteral("a\n\n\nb"), {QStringLiteral("a"), QStringLiteral("\nb")}},
        {QStringLiteral("a\n\n\n\nb"), {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {QStringLiteral("a\n\n"), {QStringLiteral("a"), QString()}},
        {QString(), {QString()}},
    };
    for (const auto& [text, paragraphs] : cases) {
        EXPECT_EQ(KelvraLicenseTexts::splitParagraphs(text), paragraphs) << text.toStdString();
    }
}

TEST(KelvraLegalScreensTest, TheFullTextsStartClosedAndShowBothFilesWhenOpened)
{
    Licenses screen;
    EXPECT_FALSE(screen.view->isExpanded());
    EXPECT_FALSE(screen.listShown());
    // While closed, the list is not only hidden but empty, so the long texts are loaded only on
    // opening.
    EXPECT_TRUE(screen.paragraphs().isEmpty());

    screen.toggle();
    ASSERT_TRUE(screen.view->isExpanded());
    EXPECT_TRUE(screen.listShown());
    const QStringList paragraphs = screen.paragraphs();
    ASSERT_GT(paragraphs.size(), 100);
    EXPECT_TRUE(paragraphs.first().contains(QStringLiteral("GNU GENERAL PUBLIC LICENSE")));
    EXPECT_TRUE(paragraphs.contains(QStringLiteral("Third-party notices")));
    // Looks for a paragraph that is exactly this heading. The next check searches only from there
    // on, so the font's name must occur in the notices and not merely somewhere in the licence
    // before them.
    const qsizetype notices = paragraphs.indexOf(QStringLiteral("Third-party notices"));
    EXPECT_TRUE(paragraphs.mid(notices).join(QLatin1Char('\n')).contains(QStringLiteral("Manrope")));

    screen.toggle();
    EXPECT_FALSE(screen.listShown());
    // Closing drops the paragraphs again, which is why the next opening has to read the files
    // anew.
    EXPECT_TRUE(screen.paragraphs().isEmpty());
}

TEST(KelvraLegalScreensTest, AMissingFileIsSkippedAndTheTextsAreReadAtEveryOpening)
{
    QTemporaryDir folder;
    // The folder is still empty, so neither file exists. Opening must still work and show an empty
    // list.
    Licenses screen(folder.path());
    screen.toggle();
    EXPECT_TRUE(screen.listShown());
    EXPECT_TRUE(screen.paragraphs().isEmpty());
    screen.toggle();

    writeFile(folder.filePath(KelvraLicenseTexts::noticesFile), "Notices\n\nFirst\nline");
    // The screen was closed before the file was written, so this tap opens it and the new text
    // must appear without building another screen.
    screen.toggle();
    EXPECT_EQ(screen.paragraphs(), (QStringList {QStringLiteral("Notices"), QStringLiteral("First\nline")}));
    screen.toggle();

    writeFile(folder.filePath(KelvraLicenseTexts::gplFile), "GPL\n\n\nterms");
    screen.toggle();
    // The licence comes before the notices although its file was written later, so the order is
    // fixed by the screen. The three line feeds split into "GPL" and "\nterms", as in the
    // splitting test.
    EXPECT_EQ(screen.paragraphs(), (QStringList {QStringLiteral("GPL"), QStringLiteral("\nterms"), QStringLiteral("Notices"),
                                                 QStringLiteral("First\nline")}));
    screen.toggle();

    // A file that is not UTF-8 is skipped like a missing one.
    writeFile(folder.filePath(KelvraLicenseTexts::noticesFile), QByteArray("\xff\xfe\x00broken", 9));
    screen.toggle();
    // The byte 0xff cannot occur in UTF-8, so the whole notices file drops out, with no partly
    // decoded text, and the licence paragraphs remain.
    EXPECT_EQ(screen.paragraphs(), (QStringList {QStringLiteral("GPL"), QStringLiteral("\nterms")}));
}

TEST(KelvraLegalScreensTest, SelectedParagraphsAreCopiedInOrder)
{
    QTemporaryDir folder;
    writeFile(folder.filePath(KelvraLicenseTexts::noticesFile), "One\n\nTwo\n\nThree");
    Licenses screen(folder.path());
    screen.toggle();
    KelvraParagraphList* list = screen.view->paragraphList();
    // The list gets its height from the event loop after opening, so the test waits for it before
    // selecting and copying.
    ASSERT_TRUE(test::waitUntil([&] { return list->height() > 0; }));
    // Selected in reverse, row 2 before row 0, so the copy must follow the order of the list and
    // not the order of selection.
    list->selectionModel()->select(list->model()->index(2, 0), QItemSelectionModel::Select);
    list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select);
    list->setFocus();
    QTest::keySequence(list, QKeySequence::Copy);
    // The copied paragraphs are joined by the same empty line at which the file was split, and the
    // unselected "Two" is left out.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("One\n\nThree"));
}

TEST(KelvraLegalScreensTest, TheListGrowsToItsContentSoTheScreenScrollsAsOne)
{
    Licenses screen;
    screen.toggle();
    KelvraParagraphList* list = screen.view->paragraphList();
    // Batches keep coming in from the event loop until every paragraph is measured.
    ASSERT_TRUE(test::waitUntil([&] { return list->isLaidOut(); }, std::chrono::seconds(20)));
    // A list that scrolled inside itself could stay as low as the window; this height shows that
    // it takes the room of its full content.
    EXPECT_GT(list->height(), 10000);
    // The outer area must do all the scrolling. Its maximum is the content height minus the
    // visible height, and the content holds more than the list, so the maximum has to exceed the
    // list's height minus the sheet's.
    auto* scroll = screen.view->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    // The scroll range follows the list's growth through posted layout requests.
    EXPECT_TRUE(test::waitUntil([&] { return scroll->verticalScrollBar()->maximum() > list->height() - test::sheetSize.height(); }))
        << scroll->verticalScrollBar()->maximum() << " for a list of " << list->height();
}

TEST(KelvraLegalScreensTest, Pictures)
{
    for (const KelvraLanguage language : {KelvraLanguage::en, KelvraLanguage::ar, KelvraLanguage::ja}) {
        SCOPED_TRACE(language.rawValue().toStdString());
        const KelvraStrings strings = test::stringsFor(language);
        KelvraAboutView about(strings, {}, {});
        test::renderScreen(about, language, QStringLiteral("about"), test::sheetSize);
        KelvraPrivacyPolicyView privacy(strings, KelvraLegalContent::privacyPolicy(language), {});
        test::renderScreen(privacy, language, QStringLiteral("privacy"), test::sheetSize);

        Licenses licences(KelvraLicenseTexts::resourceFolder, KelvraLegalContent::openSourceComponents(), language);
        // Taken before the tap, since both pictures come from the same screen object and the
        // second needs it opened.
        test::renderScreen(*licences.view, language, QStringLiteral("licenses-collapsed"), test::sheetSize);
        licences.toggle();
        // Scrolled to where the texts begin, once every paragraph is measured.
        KelvraParagraphList* list = licences.view->paragraphList();
        ASSERT_TRUE(test::waitUntil([&] { return list->isLaidOut(); }, std::chrono::seconds(20)));
        // Lets posted layout requests reach the scroll area first. A scroll bar clamps its value
        // to its current range, so scrolling too early could stop short of the texts.
        QApplication::processEvents();
        auto* scroll = licences.view->findChild<QScrollArea*>();
        // The position is measured in the scrolled content, not in the window, so it does not
        // depend on the current scroll offset. Stopping 120 pixels earlier keeps what stands above
        // the texts in the picture.
        scroll->verticalScrollBar()->setValue(list->mapTo(scroll->widget(), QPoint()).y() - 120);
        ASSERT_TRUE(test::waitUntilIdle());
        test::renderScreen(*licences.view, language, QStringLiteral("licenses-expanded"), test::sheetSize);
    }
}

} // namespace
} // namespace kelvra

