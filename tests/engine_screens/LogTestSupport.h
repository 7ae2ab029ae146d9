#pragma once
// The log page's tests: a scripted engine with a command client subscribed to its log,
// realistic coloured engine lines, and pictures in the engine area's output folder.

#include "Library/engine/ZovavuLogEntry.h"
#include "Library/tunnel/CommandClient.h"
#include "Library/tunnel/LogBuffer.h"
#include "tests/support/ScriptedCommandPeer.h"

#include <QImage>
#include <QList>
#include <QString>

#include <memory>

class QWidget;

namespace kelvra::test {

// An engine line as the engine writes it: its level's colour code around the level name.
ZovavuLogEntry engineLine(int level, const QString& text);
// `count` lines cycling through the levels 0 to 6, numbered from `first`.
QList<ZovavuLogEntry> engineLines(int count, int first = 0);
QStringList messages(const QList<LogEntry>& entries);
// The permission bits of a file for its owner, group and others (the "user" ones left out).
int ownerPermissions(const QString& path);
constexpr int ownerOnly = 0x6000;

struct ScriptedLog {
    explicit ScriptedLog(int bufferLimit = 3000);

    // Sends the lines and waits until the client's buffer counted them.
    void send(const QList<ZovavuLogEntry>& lines);

    ScriptedCommandPeer peer;
    std::unique_ptr<CommandClient> client;
};

// Renders `widget` at `size` and keeps it as engine/<name>.png in the test output.
QImage savePicture(QWidget& widget, const QString& name, QSize size);

} // namespace kelvra::test
