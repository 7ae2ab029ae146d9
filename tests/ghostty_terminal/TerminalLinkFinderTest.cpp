// Links found under a cell the way a reader sees them.

#include "GhosttyTerminal/TerminalLinkFinder.h"
#include "tests/ghostty_terminal/FedTerminalScreen.h"

#include <gtest/gtest.h>

using namespace kelvra;
using kelvra::test::FedTerminalScreen;

TEST(TerminalLinkFinder, FindsWebAndMailLinksWithoutTheSentenceAroundThem)
{
    // Columns count from 0 and end is exclusive: "see " puts the first link at 4, its 26
    // characters end at 30, and column 30 is the full stop outside it. Brackets that pair up
    // within a link stay, while the sentence's own closing one is dropped. Columns are cells, not
    // characters, so the wide character at the start takes 0 and 1, and after the space the link
    // starts at 3.
    const struct {
        QByteArray line;
        int column;
        std::optional<QString> url;
        int start = 0;
        int end = 0;
    } cases[] = {
        { "see https://example.test/a?b=1.", 10, QStringLiteral("https://example.test/a?b=1"), 4, 30 },
        { "see https://example.test/a?b=1.", 30, std::nullopt },
        { "(docs at https://example.test/wiki/A_(b)).", 20, QStringLiteral("https://example.test/wiki/A_(b)"), 9, 40 },
        { "mail mailto:me@example.test!", 8, QStringLiteral("mailto:me@example.test"), 5, 27 },
        { "ftp://example.test/file", 3, std::nullopt },
        { "just http:// and more", 6, std::nullopt },
        { "\"https://example.test/q\"", 5, QStringLiteral("https://example.test/q"), 1, 23 },
        { "\xe6\x97\xa5 https://example.test/\xe6\x97\xa5", 24, QStringLiteral("https://example.test/") + QString::fromUtf8("\xe6\x97\xa5"), 3, 25 },
        { "two http://a.test and http://b.test", 25, QStringLiteral("http://b.test"), 22, 35 },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.line.toStdString());
        FedTerminalScreen screen(1, 60);
        screen.feed(entry.line);
        // The screen numbers its lines itself, so the number is asked for and must come back
        // unchanged in the link.
        const qint64 line = screen.lines().firstScreenLine();
        const std::optional<TerminalLink> link
            = TerminalLinkFinder::linkAt(screen.lines().line(line), 60, { line, entry.column });
        // Entries without a link leave start and end at 0, so there is nothing more to compare.
        if (!entry.url) {
            EXPECT_EQ(link, std::nullopt);
            continue;
        }
        ASSERT_TRUE(link);
        EXPECT_EQ(link->url, *entry.url);
        EXPECT_EQ(link->start, entry.start);
        EXPECT_EQ(link->end, entry.end);
        EXPECT_EQ(link->line, line);
    }
}
