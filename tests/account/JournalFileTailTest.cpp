// The journal file's tail: the newest entries of a JSON array of strings, read from the end
// of the file and never more than the limit, whatever the entries hold.

#include "ApplicationLibrary/account/KelvraJournalFileTail.h"
#include "Library/core/AtomicFile.h"
#include "tests/support/QStringPrinting.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace kelvra;

namespace {

// Each entry is escaped by the JSON library, but the separator is put in by hand, so a test can
// build the array with or without a space after the comma.
QByteArray arrayOf(const QStringList& lines, const char* separator = ",")
{
    QByteArray text = "[";
    for (qsizetype i = 0; i < lines.size(); ++i) {
        text += (i ? separator : "") + QByteArray::fromStdString(nlohmann::json(lines[i].toStdString()).dump());
    }
    return text + "]";
}

// `count` lines of about 100 bytes, each holding what could look like an entry's edge.
QStringList manyLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        // Once escaped, the quotes and comma in the middle differ from a real edge between entries
        // only by their backslashes.
        lines.append(QStringLiteral("12:00:00.000 [app] line %1 says \",\" and ends with a comma,").arg(i));
    }
    return lines;
}

} // namespace

TEST(JournalFileTail, TheNewestEntriesComeFromTheEndOfTheFile)
{
    struct Case {
        const char* name;
        QByteArray file;
        qsizetype wanted;
        // No value means that the read must refuse the file; an empty list means a good file
        // without entries.
        std::optional<QStringList> lines;
    };
    const QStringList many = manyLines(20'000);
    const QStringList tricky { QStringLiteral(","), QStringLiteral("\",\""), QStringLiteral("back\\slash\\"), QStringLiteral("ends,"),
        QStringLiteral("\"quoted\""), QStringLiteral("äöü 日本 🇩🇪") };
    QStringList trickyMany;
    for (int i = 0; i < 4'000; ++i) {
        // Every entry begins with one tricky piece and ends with the next. Entry 0 starts with a
        // comma and ends with a quoted comma, so backslashes, quotes and commas sit right at the
        // real edges.
        trickyMany.append(tricky[i % tricky.size()] + QString::number(i) + tricky[(i + 1) % tricky.size()]);
    }
    const Case cases[] = {
        { "small file read whole", arrayOf({ QStringLiteral("a"), QStringLiteral("b") }), 250, QStringList { QStringLiteral("a"), QStringLiteral("b") } },
        { "small file, fewer wanted", arrayOf({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }), 2,
            QStringList { QStringLiteral("b"), QStringLiteral("c") } },
        { "empty array", "[]", 250, QStringList {} },
        { "white space only", " \n", 250, QStringList {} },
        { "large file", arrayOf(many), 250, many.mid(many.size() - 250) },
        { "large file written with spaces", arrayOf(many, ", "), 250, many.mid(many.size() - 250) },
        { "entries that look like edges", arrayOf(trickyMany), 250, trickyMany.mid(trickyMany.size() - 250) },
        { "not an array", "{\"a\":1}", 250, std::nullopt },
        { "a number among the strings", "[\"fine\", 7]", 250, std::nullopt },
        { "large file cut short at its end", arrayOf(many).chopped(40), 250, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("journal.json"));
        AtomicFile::write(path, c.file);
        // The limit of 6 MB is far above every file here, so it cannot be what keeps the number of
        // bytes read low.
        const std::optional<KelvraJournalFileTail::Tail> tail = KelvraJournalFileTail::read(path, c.wanted, 6 * 1024 * 1024);
        // Stops the case if only one side has a value, which makes it valid to read the expected
        // lines below.
        ASSERT_EQ(tail.has_value(), c.lines.has_value());
        if (tail) {
            EXPECT_EQ(tail->lines, *c.lines);
            // What it read is bounded by what its entries need, not by the file.
            EXPECT_LE(tail->bytesRead, 256 * 1024);
        }
    }
}

TEST(JournalFileTail, NeverReadsMoreThanTheLimit)
{
    // Entries far longer than usual: the limit is reached before 250 of them are whole.
    QStringList huge;
    for (int i = 0; i < 400; ++i) {
        // The letter changes from entry to entry, so a result shifted by one entry would not
        // compare equal.
        huge.append(QString(4000, QLatin1Char('a' + i % 26)));
    }
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("journal.json"));
    AtomicFile::write(path, arrayOf(huge));
    // An entry takes 4003 bytes with its quotes and comma, so 307,200 bytes hold at most 76 whole
    // entries, while the file has about 1.6 million bytes.
    constexpr qint64 limit = 300 * 1024;
    const std::optional<KelvraJournalFileTail::Tail> tail = KelvraJournalFileTail::read(path, 250, limit);
    ASSERT_TRUE(tail.has_value());
    EXPECT_LE(tail->bytesRead, limit);
    // Needed before the last comparison, which would also hold for an empty result.
    ASSERT_FALSE(tail->lines.isEmpty());
    EXPECT_LT(tail->lines.size(), 250);
    // However many entries fit, they must be the newest ones, whole and in file order; an entry
    // cut by the limit is left out.
    EXPECT_EQ(tail->lines, huge.mid(huge.size() - tail->lines.size()));
}

TEST(JournalFileTail, AMissingFileHasNoEntries)
{
    QTemporaryDir directory;
    const std::optional<KelvraJournalFileTail::Tail> tail = KelvraJournalFileTail::read(directory.filePath(QStringLiteral("none.json")), 250, 1024);
    // A missing file is not an error: it gives a value without lines, whereas a malformed file
    // gives no value at all.
    ASSERT_TRUE(tail.has_value());
    EXPECT_TRUE(tail->lines.isEmpty());
    EXPECT_EQ(tail->bytesRead, 0);
}
