// Speed of the engine log's whole ingest path: ANSI-coloured engine lines sent in batches
// by a scripted engine over the command channel (its encoding of the frames not counted), into the command client's buffer, through
// the log data model and into the log text view (styled build and apply). Printed as lines
// per second and as a ratio to splitting the same bytes into lines, measured in the same
// run. Goal: at least 200 000 lines per second. The caps must hold after every batch
// (filtered at most 3000, shown at most 1250); a broken cap fails the run.

#include "ApplicationLibrary/engine/LogDataModel.h"
#include "ApplicationLibrary/engine/LogTextView.h"
#include "ApplicationLibrary/engine/LogViewModel.h"
#include "Library/engine/ZovavuLogEntry.h"
#include "Library/tunnel/CommandClient.h"
#include "tests/support/ScriptedCommandPeer.h"

#include "bench/harness/BenchHarness.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

namespace {

using namespace kelvra;

constexpr int batches = 100;
constexpr int batchSize = 1000;
constexpr double goalLinesPerSecond = 200000;

QList<ZovavuLogEntry> batch(int number)
{
    static const char* const colors[] = {"35", "35", "31", "33", "36", "37", "90"};
    QList<ZovavuLogEntry> lines;
    lines.reserve(batchSize);
    for (int i = 0; i < batchSize; ++i) {
        const int n = number * batchSize + i;
        const int level = n % 5;
        lines.append({level, QStringLiteral("\x1b[%1m%2\x1b[0m[%3] outbound/vless[de-%4]: dial tcp 203.0.113.%5:443: "
                                            "connection established in %6 ms")
                                 .arg(QString::fromLatin1(colors[level]), ZovavuLogLevel::name(level).toUpper())
                                 .arg(n % 10000, 4, 10, QLatin1Char('0'))
                                 .arg(n % 7)
                                 .arg(n % 256)
                                 .arg(20 + n % 300)});
    }
    return lines;
}

QByteArray bytesOf(const QList<QList<ZovavuLogEntry>>& all)
{
    QByteArray bytes;
    for (const auto& lines : all) {
        for (const ZovavuLogEntry& line : lines) {
            bytes += line.message.toUtf8();
            bytes += '\n';
        }
    }
    return bytes;
}

bool capsHold(const LogDataModel& data, const LogTextView& view)
{
    return data.filteredLogs().size() <= LogDataModel::filteredLimit && data.visibleLogs().size() < LogDataModel::visibleTrimAt &&
           view.coordinator().appliedIDs.size() < LogDataModel::visibleTrimAt;
}

bool brokenCap = false;
// Time until the client, the data model and the text view had each batch, summed.
qint64 stageNanoseconds[3] = {0, 0, 0};

void ingest(benchmark::State& state)
{
    QList<QList<ZovavuLogEntry>> all;
    for (int b = 0; b < batches; ++b) {
        all.append(batch(b));
    }
    for (auto _ : state) {
        state.PauseTiming();
        test::ScriptedCommandPeer peer;
        CommandClient client({CommandClient::ConnectionType::log}, 3000);
        client.connect();
        while (!client.isConnected()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        LogViewModel model(&client, {});
        LogTextView view;
        view.resize(800, 600);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        LogDataModel& data = *model.dataModel();
        QObject::connect(&data, &LogDataModel::visibleLogsChanged, &view,
                         [&] { view.setLogs(data.visibleLogs(), data.fullProcessings()); });
        // The search text's first value passes after its delay; lines count from then on.
        while (data.searchTimer().isActive()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
        state.ResumeTiming();
        for (const auto& lines : all) {
            const qint64 expected = client.logList().totalCount + lines.size();
            // The engine encodes its frames in its own process; only the bytes' way through
            // the application counts.
            state.PauseTiming();
            peer.sendLogs(lines);
            state.ResumeTiming();
            QElapsedTimer stage;
            stage.start();
            while (client.logList().totalCount < expected) {
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            }
            stageNanoseconds[0] += stage.nsecsElapsed();
            while (client.logList().totalCount < expected || data.filteredLogs().isEmpty() ||
                   data.visibleLogs().constLast().message != lines.constLast().message) {
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            }
            stageNanoseconds[1] += stage.nsecsElapsed();
            while (view.isBuilding() || view.coordinator().appliedIDs.isEmpty() ||
                   view.coordinator().appliedIDs.constLast() != data.visibleLogs().constLast().id) {
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            }
            stageNanoseconds[2] += stage.nsecsElapsed();
            brokenCap = brokenCap || !capsHold(data, view);
        }
    }
    state.counters["lines_per_second"] =
        benchmark::Counter(double(batches * batchSize) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(ingest)->Name("log_ingest")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void splitBaseline(benchmark::State& state)
{
    QList<QList<ZovavuLogEntry>> all;
    for (int b = 0; b < batches; ++b) {
        all.append(batch(b));
    }
    const QByteArray bytes = bytesOf(all);
    for (auto _ : state) {
        const QList<QByteArray> lines = bytes.split('\n');
        benchmark::DoNotOptimize(lines.constData());
    }
}
BENCHMARK(splitBaseline)->Name("line_split_baseline")->Unit(benchmark::kMillisecond);

const int summary = bench::addSummary([](const bench::Runs& runs) {
    const double ingestMs = bench::timeOf(runs, "log_ingest/iterations:3/real_time");
    const double splitMs = bench::timeOf(runs, "line_split_baseline");
    const double lines = double(batches) * batchSize;
    if (ingestMs > 0 && splitMs > 0) {
        const double perSecond = lines / (ingestMs / 1000.0);
        std::printf("log ingest: %.0f lines/s (goal %.0f)   ratio to line splitting %.1f\n", perSecond, goalLinesPerSecond,
                    ingestMs / splitMs);
        if (perSecond < goalLinesPerSecond) {
            std::printf("below the goal\n");
        }
    }
    const double total = double(std::max<qint64>(stageNanoseconds[2], 1));
    std::printf("shares of the time: command channel and client buffer %.0f%%, data model %.0f%%, text view %.0f%%\n",
                100.0 * double(stageNanoseconds[0]) / total, 100.0 * double(stageNanoseconds[1] - stageNanoseconds[0]) / total,
                100.0 * double(stageNanoseconds[2] - stageNanoseconds[1]) / total);
    if (brokenCap) {
        std::printf("a cap was broken: filtered above %d or shown above 1250\n", LogDataModel::filteredLimit);
        return false;
    }
    return true;
});

} // namespace
