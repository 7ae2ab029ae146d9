// The tray's speed stream on its own: it runs only while the tunnel is connected in a speed
// mode, publishes none otherwise, and its client goes with drop().

#include "Library/tunnel/CommandClient.h"
#include "MacLibrary/StatusBarSpeedStream.h"
#include "tests/tray/TrayFixture.h"

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

class StatusBarSpeedStreamTest : public TrayFixture { };

TEST_F(StatusBarSpeedStreamTest, RunsOnlyWhileConnectedInASpeedModeAndGoesWithDrop)
{
    StatusBarSpeedStream stream(environments);
    QList<std::optional<ZovavuStatusMessage>> published;
    QObject::connect(&stream, &StatusBarSpeedStream::statusChanged, &stream,
        [&published](const std::optional<ZovavuStatusMessage>& message) { published.append(message); });

    stream.restart(true);
    EXPECT_EQ(stream.client(), nullptr) << "no tunnel, no stream";
    EXPECT_EQ(published, (QList<std::optional<ZovavuStatusMessage>> { std::nullopt }));

    tunnel(TunnelStatus::connected);
    stream.setMode(MenuBarExtraSpeedMode::iconOnly);
    stream.restart(true);
    EXPECT_EQ(stream.client(), nullptr) << "icon only never streams";

    peer.sendStatus(traffic(1000, 3000));
    stream.setMode(MenuBarExtraSpeedMode::oneLine);
    stream.restart(true);
    ASSERT_NE(stream.client(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return published.last() == std::optional(traffic(1000, 3000)); }));
    EXPECT_TRUE(stream.client()->localOnly()) << "the tray follows this device's engine";

    // Down again: the client stays for the next connection, and none is published.
    peer.setTunnelStatus(TunnelStatus::disconnected);
    ASSERT_TRUE(waitUntil([&] { return environments.extensionProfile()->status() == TunnelStatus::disconnected; }));
    stream.restart(true);
    EXPECT_EQ(published.last(), std::nullopt);
    QPointer<CommandClient> client = stream.client();
    ASSERT_TRUE(client);
    stream.drop();
    EXPECT_FALSE(client);
    EXPECT_EQ(stream.client(), nullptr);
}

} // namespace
} // namespace kelvra::test
