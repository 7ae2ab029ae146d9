// Speed of the Core settings page's size walk over a working directory of 20,000 files in
// 200 folders (a tenth of them hidden), as a ratio against a bare std::filesystem walk of the
// same tree that only reads each entry's status, measured in the same run.

#include "ApplicationLibrary/settings/SettingsDirectories.h"

#include "bench/harness/BenchHarness.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include <sys/stat.h>

namespace {

using namespace kelvra;

// Builds one temporary tree on first use and walks it in two ways, counting each full walk as one
// item so that the rates are walks per second. The summary divides the rate of the settings walk
// by that of the bare walk, so a higher ratio is better.
constexpr int folders = 200;
constexpr int filesPerFolder = 100;

const QString& tree()
{
    static QTemporaryDir directory;
    // The initialiser of this static runs once, so later calls only return the path. It uses
    // directory, which must therefore be declared above it.
    static const bool made = [] {
        for (int f = 0; f < folders; ++f) {
            const QString folder = directory.path() + QStringLiteral("/folder-%1").arg(f);
            QDir().mkpath(folder);
            for (int i = 0; i < filesPerFolder; ++i) {
                // Indexes 0, 10, 20 and so on get a leading dot: 10 files per folder, 2,000 in
                // all.
                const QString name = (i % 10 == 0 ? QStringLiteral("/.hidden-%1") : QStringLiteral("/file-%1")).arg(i);
                QFile file(folder + name);
                if (file.open(QIODevice::WriteOnly)) {
                    // Sizes run from 100 bytes at index 0 to 3,763 at index 99 (100 + 3,663).
                    file.write(QByteArray(100 + (i * 37) % 4000, 'x'));
                }
            }
        }
        return true;
    }();
    Q_UNUSED(made);
    static const QString path = directory.path();
    return path;
}

void sizeWalk(benchmark::State& state)
{
    // Fetched before the loop, so creating the tree is never timed.
    const QString& root = tree();
    for (auto _ : state) {
        benchmark::DoNotOptimize(SettingsDirectories::allocatedSize(root));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(sizeWalk)->Name("size_walk")->Unit(benchmark::kMillisecond);

void bareWalk(benchmark::State& state)
{
    const std::string root = QFile::encodeName(tree()).toStdString();
    for (auto _ : state) {
        long long total = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            struct stat status {};
            // lstat reads a symbolic link itself, not its target. Blocks are counted in units of
            // 512 bytes, giving the space allocated and not the file length; folders count too.
            if (::lstat(entry.path().c_str(), &status) == 0) {
                total += status.st_blocks * 512;
            }
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bareWalk)->Name("bare_walk")->Unit(benchmark::kMillisecond);

const int program = bench::describeProgram(bench::BenchProgram {
    .beforeRuns = [] { std::printf("working directory: %d files in %d folders\n", folders * filesPerFolder, folders); },
});

const int summary = bench::addSummary([](const bench::Runs& runs) {
    const double walk = bench::rateOf(runs, "size_walk");
    const double bare = bench::rateOf(runs, "bare_walk");
    if (walk > 0 && bare > 0) {
        // 20 walks/s against 25 print 0.800.
        std::printf("%-24s %10.2f walks/s   baseline %10.2f walks/s   ratio %.3f\n", "size walk", walk, bare, walk / bare);
    }
    return true;
});

} // namespace
