// View-model base: what an operation that succeeds, fails or is cancelled leaves in the
// alert, and that the loading flag is the subclass's alone.

#include "ApplicationLibrary/foundation/BaseViewModel.h"
#include "Library/core/CancellableSleep.h"
#include "Library/core/CancelledError.h"
#include "Library/core/DomainError.h"
#include "tests/support/TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

using Operation = BaseViewModel::Operation;

// The three builders return a callable and not a started task, so one table entry can be run
// twice, once through each runner.
Operation succeeding()
{
    return []() -> QCoro::Task<void> { co_return; };
}

// The description is held by the lambda and not by the coroutine frame, so the Operation has to
// outlive the run that reads it.
Operation failing(QString description)
{
    return [description]() -> QCoro::Task<void> {
        throw DomainError(QStringLiteral("KelvraProfile"), 3, description);
        // Not reached, but its presence makes the lambda a coroutine. Without it the exception
        // would leave the call itself instead of travelling inside the task.
        co_return;
    };
}

Operation cancelled()
{
    return []() -> QCoro::Task<void> {
        throw CancelledError();
        co_return;
    };
}

TEST(BaseViewModelTest, StartsWithoutAlertAndNotLoading)
{
    BaseViewModel model;
    EXPECT_FALSE(model.alert().has_value());
    EXPECT_FALSE(model.hasAlert());
    EXPECT_FALSE(model.isLoading());
}

TEST(BaseViewModelTest, WhatEachOutcomeLeavesInTheAlert)
{
    struct Case {
        const char* name;
        bool alertBefore;
        Operation operation;
        // Empty: the alert is what it was before.
        QString expectedTitle;
        QString expectedMessage;
    };
    // Rows pair an outcome with an alert that is or is not there beforehand. In "failure replaces
    // an alert" the model starts with "Earlier." and must end with "Failed to import profile" and
    // "Second.".
    const QList<Case> cases = {
        { "success without alert", false, succeeding(), {}, {} },
        { "success keeps an alert", true, succeeding(), {}, {} },
        { "failure", false, failing(QStringLiteral("The file is gone.")), QStringLiteral("Failed to import profile"),
            QStringLiteral("The file is gone.") },
        { "failure replaces an alert", true, failing(QStringLiteral("Second.")), QStringLiteral("Failed to import profile"),
            QStringLiteral("Second.") },
        { "cancellation without alert", false, cancelled(), {}, {} },
        { "cancellation keeps an alert", true, cancelled(), {}, {} },
    };
    for (const bool onMain : { false, true }) {
        for (const Case& entry : cases) {
            SCOPED_TRACE(std::string(entry.name) + (onMain ? " (on main)" : ""));
            BaseViewModel model;
            if (entry.alertBefore) {
                model.presentError(DomainError(QStringLiteral("X"), 1, QStringLiteral("Earlier.")), QStringLiteral("save"));
            }
            const std::optional<AlertState> before = model.alert();
            // The spy is made after the earlier alert is set, so it counts just what the run does.
            // A replacement must give one signal, not one for clearing and another for setting.
            QSignalSpy changes(&model, &BaseViewModel::alertChanged);
            auto run = onMain ? model.runWithAlertOnMain(entry.operation, QStringLiteral("import profile"))
                              : model.runWithAlert(entry.operation, QStringLiteral("import profile"));
            // Both runners turn the failure into an alert and absorb a cancellation, so awaiting
            // them must not throw in any row.
            EXPECT_NO_THROW(test::await(std::move(run)));
            if (entry.expectedTitle.isEmpty()) {
                EXPECT_EQ(model.hasAlert(), before.has_value());
                if (before) {
                    // Compared by text with the copy taken before the run, so an alert swapped for
                    // another one would be noticed.
                    EXPECT_TRUE(model.alert()->sameText(*before));
                }
                EXPECT_EQ(changes.count(), 0);
            } else {
                ASSERT_TRUE(model.hasAlert());
                EXPECT_EQ(model.alert()->title, entry.expectedTitle);
                EXPECT_EQ(model.alert()->message, entry.expectedMessage);
                EXPECT_EQ(changes.count(), 1);
            }
            EXPECT_FALSE(model.isLoading());
        }
    }
}

TEST(BaseViewModelTest, TwoFailuresInARowLeaveTheSecond)
{
    BaseViewModel model;
    test::await(model.runWithAlert(failing(QStringLiteral("First.")), QStringLiteral("start service")));
    // The title is built from the action of the failing call, so a leftover "start service" would
    // show that the second failure had replaced the message alone.
    test::await(model.runWithAlert(failing(QStringLiteral("Second.")), QStringLiteral("stop service")));
    ASSERT_TRUE(model.hasAlert());
    EXPECT_EQ(model.alert()->title, QStringLiteral("Failed to stop service"));
    EXPECT_EQ(model.alert()->message, QStringLiteral("Second."));
    model.setAlert(std::nullopt);
    EXPECT_FALSE(model.hasAlert());
}

// The model is destroyed while its operation is still sleeping. The run then has to finish without
// writing an alert to the model and without passing the late error on to whoever awaits it.
TEST(BaseViewModelTest, ModelGoneBeforeTheOperationEndsIsNotTouched)
{
    auto model = std::make_unique<BaseViewModel>();
    bool resumed = false;
    auto task = model->runWithAlert(
        [&resumed]() -> QCoro::Task<void> {
            // The sleep guarantees that the operation is suspended when the model is reset below;
            // without it the failure would be handled while the model still exists.
            co_await sleepFor(std::chrono::milliseconds(20));
            resumed = true;
            throw DomainError(QStringLiteral("X"), 1, QStringLiteral("late"));
        },
        QStringLiteral("late"));
    model.reset();
    EXPECT_NO_THROW(test::await(std::move(task)));
    // Shows that the operation really went on to its throw after the model was gone, and was not
    // simply dropped with it.
    EXPECT_TRUE(resumed);
}

} // namespace
} // namespace kelvra
