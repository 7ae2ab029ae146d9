#include "Library/engine/ZovavuCommand.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace kelvra;

// A client in another process sends a command by its name and the host finds the command by
// it, so every command needs a name of its own that leads back to it, and nothing else may.
TEST(ZovavuCommands, EveryCommandAnswersToItsOwnNameAndNoOtherTextDoes)
{
    using Name = ZovavuCommands::Name;
    const Name all[] = { Name::selectOutbound, Name::setGroupExpand, Name::urlTest, Name::setClashMode, Name::closeConnections,
        Name::closeConnection, Name::getSystemProxyStatus, Name::setSystemProxyEnabled, Name::clearLogs, Name::setDefaultLogLevel,
        Name::getDeprecatedNotes };
    QSet<QString> names;
    for (const Name command : all) {
        const QString name = ZovavuCommands::nameOf(command);
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(name.isEmpty());
        EXPECT_EQ(ZovavuCommands::named(name), command);
        names.insert(name);
    }
    EXPECT_EQ(names.size(), qsizetype(std::size(all)));

    for (const char* other : { "", "SelectOutbound", "selectOutbound ", "command.clearLogs", "getStartedAt", "triggerOOMReport" }) {
        SCOPED_TRACE(other);
        EXPECT_EQ(ZovavuCommands::named(QString::fromLatin1(other)), std::nullopt);
    }
}
