// Cost of sharing a 50 MiB report: exporting it as a ZIP archive (copy to a staging folder,
// deflate, rename into place) against copying its folder alone, both measured in the same
// run on the same folder and printed as a ratio of times.

#include "Library/core/FilePath.h"
#include "Library/core/RegularFiles.h"
#include "Library/storage/ReportArchive.h"

#include "bench/harness/BenchHarness.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <string>

namespace {

using namespace kelvra;

constexpr qint64 reportSize = 50 * 1024 * 1024;

// Log-like text (deflates as real engine logs do) in a few files, and the configuration.
QString reportFolder()
{
    static const QString folder = [] {
        const QString path = ReportArchive::reportDirectory(ReportType::crash) + QStringLiteral("/bench");
        QDir().mkpath(path);
        qint64 written = 0;
        for (int part = 0; written < reportSize; ++part) {
            QFile file(path + QStringLiteral("/engine-%1.log").arg(part));
            file.open(QIODevice::WriteOnly);
            QByteArray chunk;
            while (chunk.size() < 10 * 1024 * 1024 && written + chunk.size() < reportSize) {
                chunk += "2026-12-16T12:00:00.000Z INFO [outbound/vless] connection to 203.0.113."
                    + QByteArray::number(QRandomGenerator::global()->bounded(256)) + ":"
                    + QByteArray::number(QRandomGenerator::global()->bounded(1024, 65536)) + " id="
                    + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + "\n";
            }
            file.write(chunk);
            written += chunk.size();
        }
        QFile configuration(path + QLatin1Char('/') + ReportArchive::configFileName);
        configuration.open(QIODevice::WriteOnly);
        configuration.write("{\"outbounds\":[]}");
        return path;
    }();
    return folder;
}

void exportArchive(benchmark::State& state)
{
    const QUrl source = QUrl::fromLocalFile(reportFolder());
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReportArchive::exportReportArchive(QStringLiteral("crash_reports"), QStringLiteral("bench"), source, true));
    }
    state.SetBytesProcessed(state.iterations() * reportSize);
}
BENCHMARK(exportArchive)->Name("export")->Unit(benchmark::kMillisecond)->UseRealTime();

void copyFolder(benchmark::State& state)
{
    const QString source = reportFolder();
    const QString target = FilePath::cacheDirectory() + QStringLiteral("/bench-copy");
    for (auto _ : state) {
        QDir(target).removeRecursively();
        RegularFiles::copyTree(source, target);
    }
    QDir(target).removeRecursively();
    state.SetBytesProcessed(state.iterations() * reportSize);
}
BENCHMARK(copyFolder)->Name("copy_baseline")->Unit(benchmark::kMillisecond)->UseRealTime();

const int summary = bench::addSummary([](const bench::Runs& runs) {
    const double measured = bench::timeOf(runs, "export");
    const double baseline = bench::timeOf(runs, "copy_baseline");
    if (measured > 0 && baseline > 0) {
        std::printf("50 MiB report: export %.1f ms, folder copy %.1f ms, ratio %.2f\n", measured, baseline, measured / baseline);
    }
    return true;
});

} // namespace
