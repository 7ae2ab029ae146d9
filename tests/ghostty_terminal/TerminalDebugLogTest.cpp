/*
 * Checks when a debug line is built, how it reads and where it goes, then the set operations of
 * the categories that select lines. Messages are passed as callables, so counting their calls
 * tells a filtered line from a written one. TerminalDebugLog::log is static and reaches the log
 * that a SharedInstance Installed object provides, so the tests that expect lines first create one
 * as a local object. The concurrency test uses the default sink and swaps the process's stdout for
 * a temporary file while its threads write.
 */
#include "GhosttyTerminal/TerminalDebugLog.h"
#include "Library/core/SharedInstance.h"
#include "tests/support/QStringPrinting.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace kelvra;

namespace {

// Collects the lines the shared log writes and counts how often a message was built.
struct Recorder {
    // Guards lines inside the sink. The built counter is not covered by it, so a Recorder is meant
    // for logging from one thread.
    std::mutex lock;
    QStringList lines;
    int built = 0;
    // Declared after lock and lines because the sink uses both: members are destroyed in reverse
    // order, so the sink goes first. It also captures this, so a Recorder must stay where it was
    // created.
    SharedInstance<TerminalDebugLog>::Installed<> installed { [this](const QString& line) {
        const std::lock_guard guard(lock);
        lines.append(line);
    } };
    TerminalDebugLog& debugLog = installed.value;

    void log(TerminalDebugCategory category, const QString& message)
    {
        // The counter sits inside the callable, so it moves only when the log really asks for the
        // text.
        TerminalDebugLog::log(category, [&] {
            ++built;
            return message;
        });
    }
};

} // namespace

TEST(TerminalDebugLog, BuildsNoMessageWhileOffOrForACategoryThatIsNotSelected)
{
    Recorder recorder;
    EXPECT_FALSE(recorder.debugLog.isEnabled());
    EXPECT_EQ(recorder.debugLog.categories(), TerminalDebugCategory::standard);
    recorder.log(TerminalDebugCategory::lifecycle, QStringLiteral("tick scheduled"));
    EXPECT_EQ(recorder.built, 0);
    EXPECT_TRUE(recorder.lines.isEmpty());

    // Switching the log on leaves the selected categories alone. They are still the standard set,
    // which has no render, so the next two calls build nothing.
    recorder.debugLog.setEnabled(true);
    recorder.log(TerminalDebugCategory::render, QStringLiteral("tick"));
    recorder.log(TerminalDebugCategory::render, QStringLiteral("surface draw"));
    EXPECT_EQ(recorder.built, 0);
    recorder.log(TerminalDebugCategory::lifecycle, QStringLiteral("tick scheduled"));
    EXPECT_EQ(recorder.built, 1);

    recorder.debugLog.enable(TerminalDebugCategory::all);
    recorder.log(TerminalDebugCategory::render, QStringLiteral("tick"));
    EXPECT_EQ(recorder.built, 2);

    // Selecting a category replaces the earlier selection instead of adding to it: after all, only
    // input is left.
    recorder.debugLog.enable(TerminalDebugCategory::input);
    EXPECT_EQ(recorder.debugLog.categories(), TerminalDebugCategory::input);
    recorder.log(TerminalDebugCategory::output, QStringLiteral("terminal <- host"));
    // A message tagged with several categories needs every one of them selected. Input is on but
    // output is not, so nothing is built.
    recorder.log(TerminalDebugCategory { TerminalDebugCategory::input, TerminalDebugCategory::output },
        QStringLiteral("two categories"));
    EXPECT_EQ(recorder.built, 2);

    // Turning the log off keeps the selection, so a later setEnabled(true) would have input to go
    // on with.
    recorder.debugLog.disable();
    EXPECT_EQ(recorder.debugLog.categories(), TerminalDebugCategory::input);
    recorder.log(TerminalDebugCategory::input, QStringLiteral("surface text"));
    EXPECT_EQ(recorder.built, 2);
    // The two lines are the lifecycle one written under the standard set and the render one
    // written under all.
    EXPECT_EQ(recorder.lines.size(), 2);
}

TEST(TerminalDebugLog, WritesTimestampedLinesNamedAfterTheirCategory)
{
    Recorder recorder;
    recorder.debugLog.enable(TerminalDebugCategory::all);
    recorder.log(TerminalDebugCategory::lifecycle, QStringLiteral("tick scheduled"));
    // An empty category set is contained in any selection, so the line is written, and it is
    // labelled "debug" like a set of several categories.
    recorder.log(TerminalDebugCategory(), QStringLiteral("empty set"));
    recorder.log(TerminalDebugCategory::standard, QStringLiteral("several"));
    recorder.log(TerminalDebugCategory::render, QStringLiteral("surface refresh"));

    ASSERT_EQ(recorder.lines.size(), 4);
    // The groups capture the time in seconds with exactly three decimals, the category name and
    // the message.
    const QRegularExpression form(QStringLiteral(R"(^\[GhosttyTerminal\]\[(\d+\.\d{3})\]\[(\w+)\] (.*)$)"));
    const QStringList categories { QStringLiteral("lifecycle"), QStringLiteral("debug"), QStringLiteral("debug"), QStringLiteral("render") };
    const QStringList messages { QStringLiteral("tick scheduled"), QStringLiteral("empty set"), QStringLiteral("several"), QStringLiteral("surface refresh") };
    // Converted from milliseconds to seconds to match the log. The wide tolerance of 60 checks the
    // unit and the epoch, not the precision.
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000;
    for (int i = 0; i < 4; ++i) {
        const QRegularExpressionMatch match = form.match(recorder.lines[i]);
        ASSERT_TRUE(match.hasMatch()) << recorder.lines[i].toStdString();
        EXPECT_NEAR(match.captured(1).toDouble(), now, 60);
        EXPECT_EQ(match.captured(2), categories[i]);
        EXPECT_EQ(match.captured(3), messages[i]);
    }
}

TEST(TerminalDebugLog, AnEmptySinkOrNoLogSwallowsLinesWithoutBuildingThem)
{
    int built = 0;
    const auto message = [&built] {
        ++built;
        return QStringLiteral("nowhere");
    };
    // No log is installed by this test yet, so this covers the case without any log. The calls
    // below repeat it with a log whose sink is empty.
    TerminalDebugLog::log(TerminalDebugCategory::input, message);
    SharedInstance<TerminalDebugLog>::Installed<> silent { TerminalDebugLog::Sink() };
    silent.value.enable(TerminalDebugCategory::all);
    TerminalDebugLog::log(TerminalDebugCategory::input, message);
    EXPECT_EQ(built, 0);
}

TEST(TerminalDebugLog, DefaultSinkWritesWholeLinesFromConcurrentThreads)
{
    QTemporaryFile capture;
    ASSERT_TRUE(capture.open());
    // Text already buffered for the real stdout must leave first, or it would end up in the
    // capture file.
    std::fflush(stdout);
    // Keeps a second descriptor for the real stdout, because dup2 closes the one it replaces.
    const int savedStdout = ::dup(STDOUT_FILENO);
    ASSERT_GE(::dup2(capture.handle(), STDOUT_FILENO), 0);

    SharedInstance<TerminalDebugLog>::Installed<> standardOutput;
    standardOutput.value.enable(TerminalDebugCategory::all);
    // With the one-letter tag each message is 401 characters long, which gives two writers a real
    // chance to mix their output.
    const QString payload(400, QLatin1Char('x'));
    const auto writer = [&](char tag) {
        for (int i = 0; i < 200; ++i) {
            TerminalDebugLog::log(TerminalDebugCategory::output, [&] { return QString(QLatin1Char(tag)) + payload; });
        }
    };
    std::thread first(writer, 'a');
    std::thread second(writer, 'b');
    first.join();
    second.join();
    standardOutput.value.disable();

    // Flushed while stdout still points at the capture file. After the switch back, the buffered
    // lines would go to the real stdout and be missing from the count.
    std::fflush(stdout);
    ::dup2(savedStdout, STDOUT_FILENO);
    ::close(savedStdout);

    // Opened anew by name because the duplicated descriptor shares its file offset with capture,
    // which the writes have moved to the end.
    QFile file(capture.fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Two threads with 200 messages each make 400 lines.
    ASSERT_EQ(lines.size(), 400);
    // Anchored at both ends, so a line with a piece of another thread's output in it does not
    // match.
    const QRegularExpression whole(QStringLiteral(R"(^\[GhosttyTerminal\]\[\d+\.\d{3}\]\[output\] [ab]x{400}$)"));
    for (const QString& line : lines) {
        EXPECT_TRUE(whole.match(line).hasMatch()) << line.left(80).toStdString();
    }
}

TEST(TerminalDebugCategory, BehavesAsASetOfFlags)
{
    using C = TerminalDebugCategory;
    EXPECT_EQ(C::standard, (C { C::lifecycle, C::metrics, C::input, C::output, C::ime, C::actions }));
    EXPECT_EQ(C::all, C::standard.united(C::render));
    EXPECT_EQ((C {}), C());
    EXPECT_TRUE(C().isEmpty());
    EXPECT_TRUE(C::input.isSubset(C::standard));
    EXPECT_FALSE(C::render.isSubset(C::standard));
    EXPECT_TRUE(C::all.isSuperset(C::render));
    EXPECT_TRUE(C::render.isDisjoint(C::standard));
    EXPECT_EQ(C::all.subtracting(C::render), C::standard);
    EXPECT_EQ(C::all.symmetricDifference(C::standard), C::render);
    EXPECT_EQ(C::standard.intersection(C { C::input, C::render }), C::input);
    // Bits without a named category are kept as they are, not masked away.
    EXPECT_EQ(C(0xffff).rawValue(), 0xffff);

    C set;
    // The pair tells whether the member was new and which member is meant. Inserting ime a second
    // time gives false and changes nothing.
    EXPECT_EQ(set.insert(C::ime), std::make_pair(true, C::ime));
    EXPECT_EQ(set.insert(C::ime), std::make_pair(false, C::ime));
    // Returns the part that was already in the set. From { ime } this gives ime, while output is
    // added without being reported.
    EXPECT_EQ(set.update(C { C::ime, C::output }), C::ime);
    EXPECT_EQ(set, (C { C::ime, C::output }));
    EXPECT_EQ(set.remove(C::render), std::nullopt);
    // Only the overlap is removed and returned: { ime, output } without { ime, render } gives back
    // ime and leaves output. With no overlap, as above, the result is nullopt.
    EXPECT_EQ(set.remove(C { C::ime, C::render }), C::ime);
    EXPECT_EQ(set, C::output);
}
