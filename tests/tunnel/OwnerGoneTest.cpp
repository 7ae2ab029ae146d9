// Owners destroyed while their coroutines wait: the coroutines end without touching them
// (AddressSanitizer reports any touch).

#include "Library/core/CancellableSleep.h"
#include "Library/core/CancelledError.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/VPNOperationCoordinator.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace kelvra::test {
namespace {

using namespace std::chrono_literals;

// The first operation is asleep and the second is queued behind it when the coordinator is
// destroyed. The first must still run to its end, while the second must fail with CancelledError
// without its body having run.
TEST(OwnerGone, TheRunningOperationEndsAndTheQueuedOneIsCancelledWhenTheCoordinatorGoes)
{
    auto coordinator = std::make_unique<VPNOperationCoordinator>();
    bool firstEnded = false;
    bool secondRan = false;
    auto first = coordinator->run(true, QStringLiteral("first"), [&]() -> QCoro::Task<void> {
        co_await sleepFor(10ms);
        firstEnded = true;
    });
    auto second = coordinator->run(false, QStringLiteral("second"), [&]() -> QCoro::Task<void> {
        secondRan = true;
        co_return;
    });
    // Destroyed before anything is awaited, so both tasks are still pending and finish after their
    // owner is gone.
    coordinator.reset();
    const auto scribble = scribbleOver<VPNOperationCoordinator>();
    await(std::move(first));
    EXPECT_TRUE(firstEnded);
    EXPECT_THROW(await(std::move(second)), CancelledError);
    EXPECT_FALSE(secondRan);
}

// The reload is started but not awaited until its owner is destroyed. The test passes if the await
// returns without an exception.
TEST(OwnerGone, AReloadEndsWhenTheEnvironmentsGoWhileTheProfileListIsRead)
{
    auto environments = std::make_unique<ExtensionEnvironments>();
    auto reload = environments->reload();
    environments.reset();
    const auto scribble = scribbleOver<ExtensionEnvironments>();
    await(std::move(reload));
}

} // namespace
} // namespace kelvra::test
