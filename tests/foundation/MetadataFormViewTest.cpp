// The report metadata reader (a table of texts in, pairs out), the file limits, and the page:
// progress while the first read runs, then the rows or "Empty".

#include "ApplicationLibrary/foundation/MetadataFormView.h"
#include "ApplicationLibrary/foundation/NavigationStackCompat.h"
#include "ApplicationLibrary/foundation/SelectableValueText.h"
#include "tests/foundation/LanguageScope.h"
#include "tests/foundation/RenderSupport.h"
#include "tests/support/QStringPrinting.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kelvra {

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in namespace kelvra.
// Moved into the unnamed namespace below, it would no longer be found, and a failed comparison
// would lose its readable "(key = value)" form.
void PrintTo(const MetadataEntry& entry, std::ostream* out)
{
    *out << '(' << entry.key.toStdString() << " = " << entry.value.toStdString() << ')';
}

namespace {

using Entries = QList<MetadataEntry>;

// One row of the grammar table. It stays a plain aggregate so that rows can be written as brace
// lists.
struct ParseCase {
    const char* name;
    QByteArray text;
    // Two outcomes that look alike are kept apart here. No value means the text was refused as a
    // whole: blank, not an object, or not valid UTF-8. An empty list means an object was opened
    // but no pair was taken before reading stopped.
    std::optional<Entries> expected;
};

MetadataEntry pair(const QString& key, const QString& value)
{
    return {key, value};
}

TEST(MetadataFormViewTest, ParsesTheFlatObjectGrammar)
{
    const QString a = QStringLiteral("a");
    const QString b = QStringLiteral("b");
    const ParseCase cases[] = {
        {"empty file", "", std::nullopt},
        {"only whitespace", " \n\t ", std::nullopt},
        {"braces only", "{}", Entries {}},
        {"not an object", "[\"a\",\"b\"]", std::nullopt},
        {"one pair", R"({"a":"1"})", Entries {pair(a, "1")}},
        {"a number value ends the list", R"({"a":"1","b":2,"c":"3"})", Entries {pair(a, "1")}},
        {"true ends the list", R"({ "a" : true, "b":"2" })", Entries {}},
        {"a nested object ends the list", R"({"a":"1","b":{"c":"d"}})", Entries {pair(a, "1")}},
        {"an empty value is dropped and reading goes on", R"({"a":"","b":"2"})", Entries {pair(b, "2")}},
        {"an empty key is kept", R"({"":"v"})", Entries {pair(QString(), "v")}},
        {"no comma stops after the first pair", R"({"a":"1" "b":"2"})", Entries {pair(a, "1")}},
        {"a missing colon stops", R"({"a" "1"})", Entries {}},
        {"a repeated key keeps both in order", R"({"k":"1","k":"2"})", Entries {pair("k", "1"), pair("k", "2")}},
        {"backslash escapes take the next character", R"({"a":"x\ny\"z\\w\u0041"})", Entries {pair(a, "xny\"z\\wu0041")}},
        {"a missing closing quote runs to the end", R"({"a":"1","b":"to the end)", Entries {pair(a, "1"), pair(b, "to the end")}},
        {"a backslash at the very end is dropped", R"({"a":"x\)", Entries {pair(a, "x")}},
        {"a trailing comma ends the list", R"({"a":"1",)", Entries {pair(a, "1")}},
        {"nothing after the stop is read", R"({"a":"1"} {"b":"2"} garbage)", Entries {pair(a, "1")}},
        {"whitespace around tokens is skipped, inside strings kept",
         " \r\n\t{ \n \"a\" \r\n : \t \" 1 2 \" \n , \"b\":\"3\" \n}", Entries {pair(a, " 1 2 "), pair(b, "3")}},
        {"Unicode whitespace counts too", "\u3000{\u00a0\"a\"\u2028:\u2003\"1\"}", Entries {pair(a, "1")}},
        {"text outside ASCII", R"({"ключ":"値 ✓"})", Entries {pair(QStringLiteral("ключ"), QStringLiteral("値 ✓"))}},
        // A quote carrying a combining mark is one other character, not a closing quote.
        {"characters are grapheme clusters", "{\"a\":\"x\"\u0301,\"b\":\"2\"}",
         Entries {pair(a, QStringLiteral("x\"\u0301,"))}},
        {"bytes that are not UTF-8", "{\"a\":\"\xff\xfe\"}", std::nullopt},
        {"a cut-off UTF-8 sequence", "{\"a\":\"\xe3\x81", std::nullopt},
        {"HTML-looking text stays text", R"({"<b>key</b>":"<a href='x'>v</a> &amp;"})",
         Entries {pair(QStringLiteral("<b>key</b>"), QStringLiteral("<a href='x'>v</a> &amp;"))}},
    };
    for (const ParseCase& test : cases) {
        // Adds the row's name to a failure, since every row fails on the same line of code.
        SCOPED_TRACE(test.name);
        EXPECT_EQ(MetadataFormView::parseMetadataEntries(test.text), test.expected);
    }
}

// GoogleTest makes a new fixture for each test, so each gets its own directory. QTemporaryDir
// removes it with its files when the fixture is destroyed.
class MetadataFileTest : public ::testing::Test {
protected:
    // Opening with WriteOnly truncates, so writing a name again replaces the old content; the page
    // test relies on this to change a file under a live view. The QFile closes on return, which
    // flushes the bytes before the caller hands the path to a reader.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        // ASSERT_TRUE returns from the function without a value, so it cannot be used in a helper
        // that returns a QString.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir m_dir;
};

TEST_F(MetadataFileTest, FilesThatCannotBeReadOrAreTooLargeGiveNoPairs)
{
    EXPECT_EQ(MetadataFormView::readMetadataFile(m_dir.filePath(QStringLiteral("missing.json"))), Entries {});
    // The directory itself is a path that exists but has no content to read as a file.
    EXPECT_EQ(MetadataFormView::readMetadataFile(m_dir.path()), Entries {});
    const QString fifo = m_dir.filePath(QStringLiteral("pipe"));
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here,
    // so a reader that simply opened the path would hang the test. The creation is asserted
    // because a pipe that was never made would turn the next check into a second missing file
    // case.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(MetadataFormView::readMetadataFile(fifo), Entries {});

    // A value padded to exactly the limit is read; one byte more and the file shows nothing.
    const QByteArray head = R"({"a":")";
    // The head is 6 bytes and the closing quote and brace are 2, so the value gets the limit minus
    // 8 and the whole file lands exactly on the limit.
    const QByteArray atLimit = head + QByteArray(MetadataFormView::maximumFileSize - head.size() - 2, 'x') + "\"}";
    ASSERT_EQ(atLimit.size(), MetadataFormView::maximumFileSize);
    const Entries read = MetadataFormView::readMetadataFile(write(QStringLiteral("limit.json"), atLimit));
    ASSERT_EQ(read.size(), 1);
    // The padding is ASCII, so the bytes in the file and the characters in the value are the same
    // number.
    EXPECT_EQ(read.first().value.size(), MetadataFormView::maximumFileSize - head.size() - 2);
    // The added byte is a space after the closing brace, which the parser would not mind. Only the
    // size check can therefore make this result empty.
    EXPECT_EQ(MetadataFormView::readMetadataFile(write(QStringLiteral("over.json"), atLimit + " ")), Entries {});
}

// isVisibleTo asks whether the label would show if the view did, so the answer is also right
// before the view is first shown. The label is looked up by object name and used without a null
// check, so it has to exist in every state of the page.
bool showsEmpty(const MetadataFormView& view)
{
    return view.findChild<QLabel*>(QStringLiteral("kelvra.metadata.empty"))->isVisibleTo(&view);
}

bool showsProgress(const MetadataFormView& view)
{
    return view.findChild<QProgressBar*>(QStringLiteral("kelvra.metadata.progress"))->isVisibleTo(&view);
}

// Values come in the order in which findChildren meets the widgets, which the page test compares
// with the order of pairs in the file. A row left behind by an earlier read would be listed too.
QStringList shownValues(const MetadataFormView& view)
{
    QStringList values;
    for (const auto* text : view.findChildren<SelectableValueText*>()) {
        values.append(text->toPlainText());
    }
    return values;
}

TEST_F(MetadataFileTest, PageShowsProgressThenRowsOrEmpty)
{
    // The keys are unsorted and a appears twice, so a page that sorted or merged pairs would fail
    // the comparison below. The markup in the second value has to come back as typed.
    const QString filled = write(QStringLiteral("filled.json"), R"({"b":"2","a":"<i>1</i> & co","a":"3"})");
    MetadataFormView view(QUrl::fromLocalFile(filled), QStringLiteral("Crash & report"));
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Crash & report"));
    EXPECT_TRUE(view.isLoading());
    EXPECT_TRUE(showsProgress(view));
    EXPECT_FALSE(showsEmpty(view));

    // The widget goes through its normal show handling, which starts the read, but no window
    // appears on the desktop.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    ASSERT_TRUE(test::waitUntil([&] { return !view.isLoading(); }));
    EXPECT_FALSE(showsProgress(view));
    EXPECT_FALSE(showsEmpty(view));
    EXPECT_EQ(shownValues(view), (QStringList {QStringLiteral("2"), QStringLiteral("<i>1</i> & co"), QStringLiteral("3")}));

    // Each time the page comes on screen the file is read again; the old rows stay meanwhile.
    write(QStringLiteral("filled.json"), R"({"c":"4"})");
    view.hide();
    view.show();
    // Loading means that no read has finished yet, so a repeated read does not bring the progress
    // bar back.
    EXPECT_FALSE(view.isLoading());
    EXPECT_FALSE(shownValues(view).isEmpty());
    // Waits for the new value itself, because isLoading stays false during the second read and
    // cannot tell when it ends.
    ASSERT_TRUE(test::waitUntil([&] { return shownValues(view) == QStringList {QStringLiteral("4")}; }));

    // An object without pairs and a file that does not exist end in the same page. Only empty.json
    // is written, so the other path leads nowhere.
    for (const QString& name : {QStringLiteral("empty.json"), QStringLiteral("missing.json")}) {
        SCOPED_TRACE(name.toStdString());
        if (name == QLatin1String("empty.json")) {
            write(name, "{ }");
        }
        MetadataFormView page(QUrl::fromLocalFile(m_dir.filePath(name)), QStringLiteral("Metadata"));
        page.setAttribute(Qt::WA_DontShowOnScreen);
        page.show();
        ASSERT_TRUE(test::waitUntil([&] { return !page.isLoading(); }));
        EXPECT_TRUE(showsEmpty(page));
        EXPECT_TRUE(shownValues(page).isEmpty());
    }
}

TEST_F(MetadataFileTest, RendersEveryStateInEachLanguage)
{
    // The values cover a long unbroken path, escaped quotes, markup that has to stay text, and
    // Japanese beside right-to-left Arabic in one value.
    const QByteArray content = R"({"Process":"kelvra-system","Reason":"EXC_BAD_ACCESS (SIGSEGV) at 0x0000000000000010",)"
                               R"("Path":"/home/user/.local/share/kelvra/working/crash/2024-05-01T10-22-31Z-kelvra-system-report.json",)"
                               R"("Note":"<b>not bold</b> & \"quoted\"","Region":"東京 · طوكيو"})";
    const QString filled = write(QStringLiteral("filled.json"), content);
    const QString empty = write(QStringLiteral("empty.json"), "{}");
    for (const QString& language : test::LanguageScope::renderLanguages()) {
        // Declared before the pages, so it is destroyed after them and the language holds for
        // their whole life.
        const test::LanguageScope scope(language);
        {
            // Loading: rendered before the page ever comes on screen, so no read has begun.
            MetadataFormView page(QUrl::fromLocalFile(filled), QStringLiteral("Metadata"));
            page.resize(460, 320);
            QImage image(page.size(), QImage::Format_ARGB32);
            // A new QImage has undefined pixels. Filling it first gives anything the page leaves
            // unpainted the window colour.
            image.fill(QApplication::palette().color(QPalette::Window));
            page.render(&image);
            test::savePng(image, QStringLiteral("metadata-loading-") + language);
        }
        // std::pair has to be qualified here, because plain pair is the helper above that makes a
        // MetadataEntry.
        for (const auto& [name, path] : {std::pair {QStringLiteral("filled"), filled}, std::pair {QStringLiteral("empty"), empty}}) {
            // Inside a navigation stack, as the report views open it, so its title shows.
            auto* page = new MetadataFormView(QUrl::fromLocalFile(path), QStringLiteral("Crash report 2024-05-01"));
            NavigationStackCompat stack(page);
            stack.setAttribute(Qt::WA_DontShowOnScreen);
            stack.show();
            // The picture is taken only after the read ends; otherwise both files would give the
            // progress state again.
            ASSERT_TRUE(test::waitUntil([&] { return !page->isLoading(); }));
            test::savePng(test::render(stack, QSize(460, 320), QApplication::palette().color(QPalette::Window)),
                          QStringLiteral("metadata-%1-%2").arg(name, language));
        }
    }
}

} // namespace
} // namespace kelvra
