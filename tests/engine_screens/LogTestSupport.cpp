/*
 * Builds coloured log lines, feeds them through a scripted peer to a command client, and saves
 * widgets as pictures. `engineLines` makes its list by calling `engineLine` for each number in the
 * range. `ScriptedLog` connects its client in the constructor and waits for the subscription, so
 * `send` has a listener from its first call.
 */
#include "tests/engine_screens/LogTestSupport.h"

#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>

#include <gtest/gtest.h>

namespace kelvra::test {

namespace {

const char* const levelColor[] = {"35", "35", "31", "33", "36", "37", "90"};

} // namespace

ZovavuLogEntry engineLine(int level, const QString& text)
{
    const QString esc = QStringLiteral("\x1b");
    const QString name = ZovavuLogLevel::name(level).toUpper();
    return {level, esc + QStringLiteral("[%1m").arg(QString::fromLatin1(levelColor[std::clamp(level, 0, 6)])) + name +
                       esc + QStringLiteral("[0m[0000] ") + text};
}

QList<ZovavuLogEntry> engineLines(int count, int first)
{
    QList<ZovavuLogEntry> lines;
    for (int i = first; i < first + count; ++i) {
        // The level follows the number, not the position: `first` 5 and `count` 3 give levels 5,
        // 6, 0.
        lines.append(engineLine(i % 7, QStringLiteral("outbound/vless[de-1]: line %1").arg(i)));
    }
    return lines;
}

QStringList messages(const QList<LogEntry>& entries)
{
    QStringList list;
    for (const LogEntry& entry : entries) {
        list.append(entry.message);
    }
    return list;
}

int ownerPermissions(const QString& path)
{
    // On Unix, Qt reports the current user's rights beside the owner's: an owner-only read and
    // write file gives 0x6600, and 0x6000 once masked.
    return int(QFileInfo(path).permissions() & ~QFileDevice::Permissions(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser));
}

ScriptedLog::ScriptedLog(int bufferLimit)
    : client(std::make_unique<CommandClient>(QList<CommandClient::ConnectionType>{CommandClient::ConnectionType::log}, bufferLimit))
{
    client->connect();
    EXPECT_TRUE(waitUntil([this] { return client->isConnected(); }));
    EXPECT_TRUE(peer.waitForSubscribers(1));
}

void ScriptedLog::send(const QList<ZovavuLogEntry>& lines)
{
    // Read before sending; lines that had already arrived would otherwise be counted twice and the
    // wait would time out.
    const qint64 expected = client->logList().totalCount + lines.size();
    peer.sendLogs(lines);
    EXPECT_TRUE(waitUntil([&] { return client->logList().totalCount >= expected; }));
}

QImage savePicture(QWidget& widget, const QString& name, QSize size)
{
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.show();
    widget.resize(size);
    QApplication::processEvents();
    QImage image(widget.size(), QImage::Format_ARGB32);
    // `DrawChildren` alone leaves out the window's own background, so it is painted here.
    image.fill(widget.palette().color(QPalette::Window));
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    test::keepPicture(image, QStringLiteral("engine"), name);
    return image;
}

} // namespace kelvra::test
