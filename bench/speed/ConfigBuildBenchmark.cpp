// config_build: a region's link turned into the routed configuration text the engine runs
// (parse, base configuration, routing rewrite with the settings it reads, canonical text and
// digest), per second on one core; the limit is nlohmann-json parsing and dumping the same
// text. Goal: at least 0.5 of the limit; the rate itself is printed, not judged (it says more
// about the machine than about the code).

#include "bench/harness/BenchHarness.h"

#include "ApplicationLibrary/catalog/KelvraProfileImporter.h"
#include "ApplicationLibrary/catalog/KelvraRoutingPolicy.h"
#include "ApplicationLibrary/catalog/KelvraVlessToRoziRudConverter.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

namespace {

using namespace kelvra;

const QString kLink = QStringLiteral("vless://0f6c4a5e-3b0e-4a8f-9d7e-2b1c6a8e4f10@de1.example.net:443?encryption=none&flow=xtls-rprx-vision"
                                     "&security=reality&sni=www.example.com&fp=chrome&pbk=J9rQfq1p3Vx2lYx0Q4yV8b6sVZ2bqf3xW5vZ8oK1aXc"
                                     "&sid=6ba85179e30d4fc2&type=tcp#Kelvra%20DE");

void configBuild(benchmark::State& state)
{
    const KelvraRoutingPolicy routing;
    for (auto _ : state) {
        const KelvraProfileImporter::Configuration configuration = KelvraProfileImporter::blocking::buildConfiguration(
            KelvraVlessToRoziRudConverter::configuration(KelvraVlessToRoziRudConverter::parse(kLink)), routing, std::nullopt);
        benchmark::DoNotOptimize(configuration.sha256.constData());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(configBuild)->Name("config_build");

void configBuildLimit(benchmark::State& state)
{
    const std::string text = KelvraProfileImporter::blocking::buildConfiguration(
        KelvraVlessToRoziRudConverter::configuration(KelvraVlessToRoziRudConverter::parse(kLink)), KelvraRoutingPolicy(), std::nullopt)
                                 .text.toStdString();
    for (auto _ : state) {
        const std::string dumped = nlohmann::json::parse(text).dump();
        benchmark::DoNotOptimize(dumped.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(configBuildLimit)->Name("config_build_limit");

const int goals = bench::addGoals([](const bench::Runs& runs) {
    const double ours = bench::rateOf(runs, "config_build");
    const double limit = bench::rateOf(runs, "config_build_limit");
    const double ratio = limit > 0 ? ours / limit : 0;
    return std::vector<bench::GoalRow> {
        { "config_build per second", ours, 0, 0, "-", false, "info" },
        { "config_build vs json parse+dump", ours, limit, ratio, ">= 0.5x", ratio >= 0.5 },
    };
});

} // namespace
