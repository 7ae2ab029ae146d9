// The remote-control gate's secret comparison, on its own: it runs with the other parsers
// of outside input under the sanitizers.

#include "Library/tunnel/RemoteControlGate.h"

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

TEST(RemoteControlSecretTest, SecretsCompareByContentOnly)
{
    EXPECT_TRUE(RemoteControlGate::sameSecret("s3cret", "s3cret"));
    EXPECT_FALSE(RemoteControlGate::sameSecret("s3cre", "s3cret"));
    EXPECT_FALSE(RemoteControlGate::sameSecret("s3cret ", "s3cret"));
    EXPECT_FALSE(RemoteControlGate::sameSecret("", ""));
}

} // namespace
} // namespace kelvra::test
