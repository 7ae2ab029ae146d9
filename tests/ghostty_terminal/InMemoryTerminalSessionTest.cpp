/*
 * Drives an in-memory session through its two handlers and checks what reaches the attached kit
 * surface. The first handler gets bytes bound for the program, the second gets merged viewports,
 * and feed writes program output to the surface. The cases cover merging of partial viewports,
 * handlers that re-enter the session, and what happens before a surface is attached.
 */
#include "GhosttyTerminal/InMemoryTerminalSession.h"
#include "tests/ghostty_terminal/RecordingTerminalKit.h"
#include "tests/support/QStringPrinting.h"

#include <gtest/gtest.h>

using namespace kelvra;
using kelvra::test::RecordingTerminalKit;

namespace kelvra {

// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace of the
// printed type. An 80 by 24 grid of 640 by 480 pixels with 8 by 16 cells prints as "80x24 640x480
// 8x16".
void PrintTo(const TerminalGridMetrics& v, std::ostream* out)
{
    *out << v.columns << 'x' << v.rows << ' ' << v.widthPixels << 'x' << v.heightPixels << ' ' << v.cellWidthPixels << 'x'
         << v.cellHeightPixels;
}

} // namespace kelvra

namespace {

using Viewport = InMemoryTerminalViewport;

} // namespace

TEST(InMemoryTerminalSession, ViewportsMergeWithTheLastOne)
{
    const struct {
        const char* name;
        QList<Viewport> resizes;
        QList<Viewport> reported;
    } cases[] = {
        { "the same six values twice", { { 80, 24, 640, 480, 8, 16 }, { 80, 24, 640, 480, 8, 16 } }, { { 80, 24, 640, 480, 8, 16 } } },
        { "a kit report keeps the cell size",
            { { 80, 24, 640, 480, 8, 16 }, { 100, 30, 800, 600, 0, 0 } },
            { { 80, 24, 640, 480, 8, 16 }, { 100, 30, 800, 600, 8, 16 } } },
        { "zero pixels keep the last pixels",
            { { 80, 24, 640, 480, 8, 16 }, { 81, 24, 0, 0, 0, 0 } },
            { { 80, 24, 640, 480, 8, 16 }, { 81, 24, 640, 480, 8, 16 } } },
        { "the first viewport is stored as it is", { { 80, 24, 0, 0, 0, 0 } }, { { 80, 24, 0, 0, 0, 0 } } },
    };
    // Every row gets a fresh session, so no viewport carries over from the row before.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        QList<Viewport> reported;
        InMemoryTerminalSession session(nullptr, [&](const Viewport& v) { reported.append(v); });
        for (const Viewport& v : row.resizes) {
            session.resize(v);
        }
        EXPECT_EQ(reported, row.reported);
    }
}

TEST(InMemoryTerminalSession, HandlersMayCallBackIntoTheSession)
{
    RecordingTerminalKit kit;
    const TerminalKitSurfaceConfig config;
    auto* surface = kit.surfaceNew(nullptr, &config);
    std::shared_ptr<InMemoryTerminalSession> session;
    int resizes = 0;
    // The lambdas capture the pointer by reference because it is still empty when they are built;
    // they may run only after the assignment. Capturing by reference also keeps the session from
    // owning itself.
    session = std::make_shared<InMemoryTerminalSession>(
        [&](const QByteArray& bytes) { session->feed(bytes); },
        [&](const Viewport& v) {
            ++resizes;
            session->feed("resized");
            // This bound ends the recursion: 80 columns asks for 90, and 90 asks for nothing more,
            // which gives the two resizes expected below.
            if (v.columns < 90) {
                session->resize({ quint16(v.columns + 10), v.rows, 0, 0, 0, 0 });
            }
        });
    session->attachSurface(&kit, surface);
    session->resize({ 80, 24, 640, 480, 8, 16 });
    // The seven bytes go to the first handler, which feeds them back, so they end up on the
    // surface after both "resized" texts.
    InMemoryTerminalSession::receiveBufferCallback(session.get(), reinterpret_cast<const quint8*>("\x1b[?1;2c"), 7);
    EXPECT_EQ(resizes, 2);
    EXPECT_EQ(RecordingTerminalKit::surfaceOf(surface)->written, QByteArray("resizedresized\x1b[?1;2c"));
    kit.surfaceFree(surface);
}

TEST(InMemoryTerminalSession, DetachedOutputIsDroppedNotReplayed)
{
    RecordingTerminalKit kit;
    const TerminalKitSurfaceConfig config;
    auto* surface = kit.surfaceNew(nullptr, &config);
    QList<QByteArray> received;
    InMemoryTerminalSession session([&](const QByteArray& bytes) { received.append(bytes); }, nullptr);
    // Nothing is attached yet, so neither this text nor the exit below may show up on the surface
    // later.
    session.feed("lost");
    session.processExited(1, 5);
    EXPECT_FALSE(session.screenText());
    session.attachSurface(&kit, surface);
    // An empty feed still reaches the kit as a write, hence two writes but only "kept" in the
    // buffer.
    session.feed("");
    session.feed("kept");
    auto* target = RecordingTerminalKit::surfaceOf(surface);
    EXPECT_EQ(target->written, QByteArray("kept"));
    EXPECT_EQ(target->writes, 2);
    EXPECT_FALSE(target->exited);

    // An empty screen reads as empty text, not absent.
    kit.screenText = QString();
    EXPECT_EQ(session.screenText(), QString());
    InMemoryTerminalSession::receiveBufferCallback(&session, reinterpret_cast<const quint8*>(""), 0);
    EXPECT_EQ(received, QList<QByteArray> { QByteArray() });

    // Only the surface the session holds is detached.
    EXPECT_FALSE(session.detachSurface(nullptr));
    EXPECT_EQ(session.attachedSurface(), surface);
    EXPECT_TRUE(session.detachSurface(surface));
    kit.surfaceFree(surface);
}
