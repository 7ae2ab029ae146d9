// Grapheme text: the ASCII shortcut answers exactly as the boundary finder does, and
// separators fused into a character by a combining mark do not split.

#include "ApplicationLibrary/catalog/KelvraGraphemeText.h"

#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

using namespace kelvra;

namespace {

// The reference answer: Qt's own finder is built afresh for each index, so no state carries over
// between positions.
bool finderBoundary(const QString& text, qsizetype index)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(index);
    return finder.isAtBoundary();
}

} // namespace

TEST(GraphemeText, EveryBoundaryAgreesWithTheBoundaryFinder)
{
    // The texts cover "\r\n" as one character, "\n\r" as two, control characters, and marks or
    // joiners that attach to the character before them.
    const QString texts[] = {
        QStringLiteral("vless://id@host:443?security=reality&sni=a#Name"),
        QStringLiteral("a\r\nb\n\rc\r\r\n"),
        QStringLiteral("\t=\x01=\x7f="),
        QStringLiteral("e\u0301=x&y\u200d=z"),
        QStringLiteral("=\u0308a"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        // The end position, text.size(), is asked for as well.
        for (qsizetype i = 0; i <= text.size(); ++i) {
            EXPECT_EQ(KelvraGraphemeText::isBoundary(text, i), finderBoundary(text, i)) << "at " << i;
        }
    }
}

TEST(GraphemeText, SeparatorsSplitOnlyWhereTheyAreCharactersOfTheirOwn)
{
    struct Case {
        QString text;
        QChar separator;
        QStringList pieces;
    };
    // Empty pieces vanish, both between "==" and at the end. In the second text the first '\n'
    // belongs to "\r\n", so only the later one splits; in the third, '=' with U+0301 is one
    // character and stays inside its piece.
    const Case cases[] = {
        { QStringLiteral("a=b==c="), QLatin1Char('='), { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") } },
        { QStringLiteral("a\r\nb\nc"), QLatin1Char('\n'), { QStringLiteral("a\r\nb"), QStringLiteral("c") } },
        { QStringLiteral("a=\u0301b=c"), QLatin1Char('='), { QStringLiteral("a=\u0301b"), QStringLiteral("c") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(KelvraGraphemeText::splitSkippingEmpty(c.text, c.separator), c.pieces);
    }
}
