/*
 * Turns a connection into the strings its row shows, choosing between two layouts by whether it is
 * still active. The active flag is kept beside the texts, so the painter can colour the state word
 * without the connection.
 */
#include "ApplicationLibrary/engine/ConnectionRowTexts.h"

#include "ApplicationLibrary/engine/EngineWords.h"
#include "Library/engine/ZovavuFormat.h"

#include <QLocale>

#include <algorithm>

namespace kelvra {

namespace {

const QString up = QStringLiteral("\u2191 ");
const QString down = QStringLiteral("\u2193 ");
const QString perSecond = QStringLiteral("/s");

} // namespace

QString ConnectionRowTexts::clock(const QDateTime& time)
{
    return QLocale().toString(time.toLocalTime(), QStringLiteral("HH:mm:ss"));
}

QString ConnectionRowTexts::reversedChain(const QStringList& chain)
{
    // Works on a copy, leaving the connection's chain as it was. A chain of a, b, c gives "c/b/a",
    // and an empty one gives an empty string.
    QStringList reversed = chain;
    std::reverse(reversed.begin(), reversed.end());
    return reversed.join(QLatin1Char('/'));
}

QString ConnectionRowTexts::headlineOf(const Connection& connection)
{
    return connection.network.toUpper() + QLatin1Char(' ') + connection.displayDestination;
}

ConnectionRowTexts ConnectionRowTexts::of(const Connection& connection)
{
    ConnectionRowTexts texts;
    texts.active = connection.isActive();
    texts.headline = headlineOf(connection);
    texts.state = EngineWords::standard(texts.active ? EngineWords::active : EngineWords::closed);
    texts.columnC1 = connection.inboundType + QLatin1Char('/') + connection.inbound;
    if (texts.active) {
        texts.columnA1 = up + ZovavuFormatBytes(connection.upload) + perSecond;
        texts.columnA2 = down + ZovavuFormatBytes(connection.download) + perSecond;
        texts.columnB1 = ZovavuFormatBytes(connection.uploadTotal);
        texts.columnB2 = ZovavuFormatBytes(connection.downloadTotal);
        // An active row names just the first entry of the chain, and first() needs a list that
        // isn't empty.
        texts.columnC2 = connection.chain.isEmpty() ? QString() : connection.chain.first();
    } else {
        texts.columnA1 = up + ZovavuFormatBytes(connection.uploadTotal);
        texts.columnA2 = down + ZovavuFormatBytes(connection.downloadTotal);
        texts.columnB1 = clock(connection.createdAt);
        // closedAt is dereferenced unchecked, so it must be set whenever isActive() is false.
        // Opened at 10:00:00 and closed at 10:01:30, the formatter receives 90000 milliseconds.
        texts.columnB2 = ZovavuFormatDuration(connection.createdAt.msecsTo(*connection.closedAt));
        texts.columnC2 = reversedChain(connection.chain);
    }
    return texts;
}

} // namespace kelvra
