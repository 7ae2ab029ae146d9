#pragma once
// Set-up of the tests that apply routing against the real kelvra-system: the host program of
// this build, one region of the fixture service prepared as the engine profile, the tunnel
// connected through its door, and every host stopped when the case ends.

#include "Library/tunnel/ExtensionTunnelControl.h"
#include "tests/regions/RegionTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kelvra::test {

class RoutingHostTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Serves one region ("nl-1") and waits until the region manager prepared its engine profile.
void prepareOneRegion(RegionFixture& fixture);
// Connects the tunnel through `door` and checks that it runs.
void connectTunnel(ExtensionTunnelControl& door);
// The engine profile on disk; null unless there is exactly one.
nlohmann::json engineProfileOnDisk();

} // namespace kelvra::test
