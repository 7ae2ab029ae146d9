// Cost of the two heavy screens of support, each printed as a ratio against a baseline
// measured in the same run:
//
//   diagnostics report:  read the journal (250 application and 250 tunnel lines) and build
//                        the whole report from it, as the diagnostics screen does every second
//                        baseline: read those lines once
//   licence texts:       open the full licence texts of the licences screen and paint what
//                        shows of the screen
//                        baseline: paint the screen with the texts closed

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/account/KelvraApiClient.h"
#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"
#include "ApplicationLibrary/account/KelvraDiagnosticsState.h"
#include "ApplicationLibrary/catalog/KelvraAppFilterStore.h"
#include "ApplicationLibrary/catalog/KelvraProfileImporter.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/localization/KelvraStringCatalog.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "ApplicationLibrary/screens/KelvraLegalContent.h"
#include "ApplicationLibrary/screens/KelvraLicenseTexts.h"
#include "ApplicationLibrary/screens/KelvraOpenSourceLicensesView.h"
#include "ApplicationLibrary/screens/KelvraParagraphList.h"
#include "ApplicationLibrary/screens/KelvraSystemInfo.h"
#include "Library/storage/KelvraTunnelStateStore.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionTunnelControl.h"

#include "bench/harness/BenchHarness.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace kelvra;

// Times two pairs of benchmarks and prints each measured time over that of its baseline. The
// journals are filled once before the runs, so that the report and its baseline both read journals
// with content. The licence pair shares licencesScreen() and paint(), which leaves the opening of
// the texts as the difference between the two. The names given at registration are the keys by
// which the summary looks the times up, so both places have to change together.
constexpr int journalLines = 250;
constexpr QSize sheetSize(560, 680);

// Writes both journals in one loop, one line to each per round. The values vary with the index so
// that the lines differ: round 95 logs 45 ms (40 + 95 % 90) and the tunnel time 12:00:35.000 (95 %
// 60, padded to two digits).
void fillJournals()
{
    for (int i = 0; i < journalLines; ++i) {
        KelvraDiagnosticsLogger::log(QStringLiteral("latency"),
                                     QStringLiteral("latency_pass_result region=de-%1 ms=%2 status=authenticated_https").arg(i).arg(40 + i % 90));
        KelvraTunnelStateStore::shared().appendJournalLine(
            QStringLiteral("12:00:%1.000 [tunnel] outbound proxy connected to 203.0.113.%2:443").arg(i % 60, 2, 10, QLatin1Char('0')).arg(i % 256));
    }
}

// The stores the report reads, built as start-up builds them, over a service that is not there.
struct Stores {
    // The order of the members matters: each is initialised from ones above it, with tunnel
    // needing environments, account needing client and tunnel, and regions needing all the stores.
    // Moving a member above one it uses would hand over an object that is not yet constructed.
    ExtensionEnvironments environments;
    ExtensionTunnelControl tunnel {environments};
    KelvraApiClient client {KelvraApiClient::Settings {.apiBase = QUrl(QStringLiteral("http://127.0.0.1:9"))}};
    KelvraDiagnosticsState diagnostics;
    KelvraAccountStore account {KelvraAccountStore::Environment {client, tunnel, [] { return KelvraProfileImporter::removeProfile(); }}};
    KelvraRoutingStore routing;
    KelvraAppFilterStore appFilter {KelvraAppFilterStore::defaultFile()};
    KelvraRegionManager regions {KelvraRegionEnvironment {
        .account = account, .routing = routing, .appFilter = appFilter, .client = client, .tunnel = tunnel,
        .diagnostics = diagnostics}};
};

void diagnosticsReport(benchmark::State& state)
{
    const KelvraStrings strings = KelvraStringCatalog::strings(KelvraLanguage::en);
    // Built once outside the loop, so constructing the stores is not part of the report's time.
    Stores stores;
    for (auto _ : state) {
        // The journal is read anew inside the timed expression, just as in the baseline, so the
        // ratio shows what building the report adds to that read. A ratio of 1 would mean that it
        // adds nothing.
        const QString report = KelvraSystemInfo::formatDiagnosticsText(KelvraLanguage::en, strings, stores.regions,
                                                                       stores.diagnostics, KelvraDiagnosticsLogger::lines(),
                                                                       std::nullopt);
        benchmark::DoNotOptimize(report.constData());
    }
}
BENCHMARK(diagnosticsReport)->Name("diagnostics_report")->Unit(benchmark::kMillisecond);

void diagnosticsBaseline(benchmark::State& state)
{
    for (auto _ : state) {
        const QStringList lines = KelvraDiagnosticsLogger::lines();
        benchmark::DoNotOptimize(lines.constData());
    }
}
BENCHMARK(diagnosticsBaseline)->Name("diagnostics_baseline")->Unit(benchmark::kMillisecond);

// Returns a screen that is shown, laid out and still closed; the events are handled here so that
// this first layout does not fall into the first timed iteration.
std::unique_ptr<KelvraOpenSourceLicensesView> licencesScreen()
{
    auto view = std::make_unique<KelvraOpenSourceLicensesView>(KelvraStringCatalog::strings(KelvraLanguage::en),
                                                               KelvraLegalContent::openSourceComponents(), [] {});
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(sheetSize);
    view->show();
    QApplication::processEvents();
    return view;
}

// Draws the widget at its current size into a fresh image. Both licence benchmarks go through
// here, so allocating the image costs them the same.
QImage paint(QWidget& screen)
{
    QImage image(screen.size(), QImage::Format_ARGB32_Premultiplied);
    screen.render(&image);
    return image;
}

void licenceTexts(benchmark::State& state)
{
    const auto view = licencesScreen();
    for (auto _ : state) {
        view->setExpanded(true);
        // Lets the layout work that expanding has queued run before the picture is taken, and
        // counts it in the time.
        QApplication::processEvents();
        const QImage image = paint(*view);
        benchmark::DoNotOptimize(image.constBits());
        // Closes the texts again untimed, so that each iteration starts from the closed screen.
        // Without this, only the first one would measure an opening.
        state.PauseTiming();
        view->setExpanded(false);
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(licenceTexts)->Name("licence_texts")->Unit(benchmark::kMillisecond);

void licenceBaseline(benchmark::State& state)
{
    const auto view = licencesScreen();
    for (auto _ : state) {
        const QImage image = paint(*view);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(licenceBaseline)->Name("licence_baseline")->Unit(benchmark::kMillisecond);
// Prints nothing unless both times are positive, which also keeps the division valid. For example,
// 3 ms against a baseline of 0.5 ms prints a ratio of 6.0.
void printRatio(const bench::Runs& runs, const char* what, const std::string& measured, const std::string& baseline)
{
    const double m = bench::timeOf(runs, measured);
    const double b = bench::timeOf(runs, baseline);
    if (m <= 0 || b <= 0) {
        return;
    }
    std::printf("%-20s %10.3f ms   baseline %10.3f ms   ratio %.1f\n", what, m, b, m / b);
}

const int program = bench::describeProgram(bench::BenchProgram {
    .beforeRuns =
        [] {
            // Has to come before the count below and before the benchmarks, which all read what it
            // writes.
            fillJournals();
            std::printf("journal: %lld lines; licence texts: %lld paragraphs\n", qlonglong(KelvraDiagnosticsLogger::lines().size()),
                qlonglong(KelvraLicenseTexts::paragraphs().size()));
        },
});

const int summary = bench::addSummary([](const bench::Runs& runs) {
    printRatio(runs, "diagnostics report", "diagnostics_report", "diagnostics_baseline");
    printRatio(runs, "licence texts", "licence_texts", "licence_baseline");
    return true;
});

} // namespace
