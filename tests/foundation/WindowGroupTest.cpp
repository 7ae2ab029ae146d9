// Window groups: one window per value, an equal value brings that window back, a closed
// window leaves the group.

#include "ApplicationLibrary/foundation/KelvraWindowGroup.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

// The value that identifies a window. Equality covers both fields, so {7, false} and {7, true} are
// different windows of one profile.
struct EditorKey {
    qint64 profileID = 0;
    bool readOnly = false;
    bool operator==(const EditorKey&) const = default;
};

class WindowGroupTest : public ::testing::Test {
protected:
    // The factory counts its calls in made, which tells a new window from a raised one. made is
    // declared after the group and set to 0 after it, so the factory mustn't run while the group
    // is being constructed.
    KelvraWindowGroup<EditorKey> group { QStringLiteral("editor"), QSize(700, 500), [this](const EditorKey& key) {
                                            ++made;
                                            auto* content = new QLabel(QStringLiteral("profile %1").arg(key.profileID));
                                            content->setMinimumSize(320, 240);
                                            return content;
                                        } };
    int made = 0;
};

TEST_F(WindowGroupTest, EqualValueRaisesItsWindowAndOtherValuesOpenNewOnes)
{
    QWidget* first = group.open({ 7, false });
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isWindow());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->size(), QSize(700, 500));
    EXPECT_EQ(first->property("kelvraWindowGroup").toString(), QStringLiteral("editor"));

    QWidget* other = group.open({ 8, false });
    QWidget* readOnly = group.open({ 7, true });
    EXPECT_NE(other, first);
    EXPECT_NE(readOnly, first);
    EXPECT_EQ(made, 3);

    // Minimised first, so the next open() has to restore and activate the window, not merely
    // return its pointer.
    first->showMinimized();
    EXPECT_EQ(group.open({ 7, false }), first);
    EXPECT_EQ(made, 3);
    EXPECT_FALSE(first->isMinimized());
    EXPECT_TRUE(test::waitUntil([first] { return QApplication::activeWindow() == first; }));
    // The order is that of opening; bringing first back doesn't move it to the end.
    EXPECT_EQ(group.windows(), (QList<QWidget*> { first, other, readOnly }));
}

TEST_F(WindowGroupTest, ClosedWindowLeavesTheGroup)
{
    // A QPointer turns null when its widget is deleted. The wait below allows for a deletion that
    // happens only once events are processed after close().
    QPointer<QWidget> first = group.open({ 1, false });
    ASSERT_TRUE(first);
    first->close();
    EXPECT_TRUE(test::waitUntil([&first] { return first.isNull(); }));
    EXPECT_TRUE(group.windows().isEmpty());
    EXPECT_EQ(group.window({ 1, false }), nullptr);
    QWidget* again = group.open({ 1, false });
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(made, 2);
}

TEST_F(WindowGroupTest, SharedIsTheRegisteredGroupUntilItGoes)
{
    // The fixture's own group exists by now, so this shows that a group isn't shared merely by
    // being constructed.
    EXPECT_EQ(KelvraWindowGroup<EditorKey>::shared(), nullptr);
    {
        KelvraWindowGroup<EditorKey> registered(QStringLiteral("editor"), QSize(700, 500), {});
        // Declared after the group, so it is destroyed first, while the group still exists.
        SharedInstance<KelvraWindowGroup<EditorKey>>::Scope installed(registered);
        EXPECT_EQ(KelvraWindowGroup<EditorKey>::shared(), &registered);
        // A group without a factory opens nothing.
        EXPECT_EQ(registered.open({ 1, false }), nullptr);
    }
    EXPECT_EQ(KelvraWindowGroup<EditorKey>::shared(), nullptr);
}

} // namespace
} // namespace kelvra
