#include "Library/engine/ZovavuCheckConfig.h"
#include "Library/engine/ZovavuCommandServer.h"

#include <gtest/gtest.h>

using namespace kelvra;

// The check ignores members it has no rule for, so the running engine must not trip over
// one of an unexpected type either.
TEST(ZovavuCommandServer, StartsEveryConfigurationTheCheckAccepts)
{
    const QString configuration = QStringLiteral(
        R"({"log":{"disabled":"no","level":"debug"},"outbounds":[{"type":"direct","tag":"direct"}]})");
    ASSERT_FALSE(ZovavuCheckConfig(configuration).has_value());

    const auto server = ZovavuNewCommandServer(nullptr, nullptr);
    EXPECT_NO_THROW(server->startOrReloadService(configuration));
    EXPECT_TRUE(server->isServiceRunning());
    server->close();
}
