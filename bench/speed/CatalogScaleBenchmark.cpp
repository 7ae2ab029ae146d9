// catalog_scale: the catalog cache encoded and decoded at 10, 1,000 and 10,000 servers, and
// the routing rewrite of a configuration with 10, 1,000 and 10,000 custom rules, alone and with
// the canonical text the profile is stored as (written as a stored profile is, its custom
// rules' entries one at a time). The cost per entry must stay flat: each goal
// row is the largest per-entry cost over the smallest, at most 2. The rewrite with its text
// has an anchor of the same shape measured beside it, nlohmann-json writing the routed
// configuration at each size: its cost per entry relative to the anchor's must stay flat too
// (at most 2 from smallest to largest), so what the machine's caches do to a large text is
// not counted against the code.
//
// routing_scale: the same rewrite with its canonical text at 1,000, 10,000 and 100,000 rules,
// as large imported domain lists are: the cost per rule at 100,000 at most twice that at 1,000.

#include "bench/harness/BenchHarness.h"

#include "ApplicationLibrary/catalog/KelvraCatalogCacheCodec.h"
#include "ApplicationLibrary/catalog/KelvraRoutingPolicy.h"
#include "ApplicationLibrary/catalog/KelvraRoutingRewrite.h"
#include "ApplicationLibrary/catalog/KelvraVlessToRoziRudConverter.h"
#include "Library/core/CanonicalJson.h"

#include <benchmark/benchmark.h>

#include <QDateTime>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

using namespace kelvra;

const QString kOwner = QString(64, QLatin1Char('a'));

QList<KelvraServerProfile> servers(int count)
{
    QList<KelvraServerProfile> list;
    for (int i = 0; i < count; ++i) {
        KelvraServerProfile server;
        server.id = QStringLiteral("region-%1").arg(i);
        server.countryName = QStringLiteral("Germany");
        server.countryCode = QStringLiteral("de");
        server.vlessUri = QStringLiteral("vless://0f6c4a5e-3b0e-4a8f-9d7e-2b1c6a8e4f10@de%1.example.net:443?security=reality&sni=www.example.com"
                                         "&pbk=J9rQfq1p3Vx2lYx0Q4yV8b6sVZ2bqf3xW5vZ8oK1aXc&sid=6ba8#Kelvra%20DE")
                              .arg(i);
        server.serverLoadMbps = 12.5;
        list.append(server);
    }
    return list;
}

void cacheEncode(benchmark::State& state)
{
    const QList<KelvraServerProfile> list = servers(int(state.range(0)));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (auto _ : state) {
        const QByteArray bytes = KelvraCatalogCacheCodec::encode(list, kOwner, now);
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(cacheEncode)->Name("catalog_encode")->Arg(10)->Arg(1000)->Arg(10000);

void cacheDecode(benchmark::State& state)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QByteArray bytes = KelvraCatalogCacheCodec::encode(servers(int(state.range(0))), kOwner, now);
    for (auto _ : state) {
        const auto decoded = KelvraCatalogCacheCodec::decode(bytes, kOwner, now);
        benchmark::DoNotOptimize(decoded.has_value());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(cacheDecode)->Name("catalog_decode")->Arg(10)->Arg(1000)->Arg(10000);

// A custom-rules policy of `count` rules, the three kinds and actions in turn.
KelvraRoutingPolicy customRules(int count)
{
    KelvraRoutingPolicy policy = KelvraRoutingPolicy::defaultPolicy();
    policy.mode = KelvraRoutingMode::customRules;
    for (int i = 0; i < count; ++i) {
        const auto kind = allRoutingRuleKinds[size_t(i) % allRoutingRuleKinds.size()];
        const QString value = kind == KelvraRoutingRule::Kind::ipCIDR
            ? QStringLiteral("10.%1.%2.0/24").arg(i / 256 % 256).arg(i % 256)
            : QStringLiteral("host-%1.example.org").arg(i);
        policy.rules.append(KelvraRoutingRule::validated(kind, value, allRoutingActions[size_t(i / 3) % allRoutingActions.size()]));
    }
    return policy;
}

void routingRewrite(benchmark::State& state)
{
    const KelvraRoutingPolicy policy = customRules(int(state.range(0)));
    const nlohmann::json base = KelvraVlessToRoziRudConverter::configuration(KelvraVlessToRoziRudConverter::parse(servers(1).first().vlessUri));
    const KelvraRoutingHosts hosts = KelvraRoutingHosts::current();
    for (auto _ : state) {
        const nlohmann::json routed = policy.apply(base, hosts);
        benchmark::DoNotOptimize(routed.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(routingRewrite)->Name("routing_rewrite")->Arg(10)->Arg(1000)->Arg(10000);

void routingRewriteText(benchmark::State& state)
{
    const KelvraRoutingPolicy policy = customRules(int(state.range(0)));
    const nlohmann::json base = KelvraVlessToRoziRudConverter::configuration(KelvraVlessToRoziRudConverter::parse(servers(1).first().vlessUri));
    const KelvraRoutingHosts hosts = KelvraRoutingHosts::current();
    for (auto _ : state) {
        const QByteArray text = policy.route(base, hosts).canonicalText();
        benchmark::DoNotOptimize(text.constData());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(routingRewriteText)->Name("routing_rewrite_text")->Arg(10)->Arg(1000)->Arg(10000);

// The anchor: the routed configuration of the same size written by nlohmann-json.
void routingRewriteTextAnchor(benchmark::State& state)
{
    const nlohmann::json routed = customRules(int(state.range(0)))
                                      .apply(KelvraVlessToRoziRudConverter::configuration(KelvraVlessToRoziRudConverter::parse(servers(1).first().vlessUri)),
                                          KelvraRoutingHosts::current());
    for (auto _ : state) {
        const std::string text = routed.dump();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(routingRewriteTextAnchor)->Name("routing_rewrite_text_anchor")->Arg(10)->Arg(1000)->Arg(10000);

// The same at the scale of imported domain lists.
BENCHMARK(routingRewriteText)->Name("routing_scale")->Arg(1000)->Arg(10000)->Arg(100000)->MinTime(2)->Unit(benchmark::kMillisecond);

// Per-entry cost is the inverse of the per-entry rate; with an anchor, ours relative to it.
bench::GoalRow flatness(const bench::Runs& runs, const std::string& name, const std::string& anchor = {})
{
    double fastest = 0;
    double slowest = 0;
    for (const char* size : { "/10", "/1000", "/10000" }) {
        const double anchorRate = anchor.empty() ? 1 : bench::rateOf(runs, anchor + size);
        const double rate = anchorRate > 0 ? bench::rateOf(runs, name + size) / anchorRate : 0;
        fastest = std::max(fastest, rate);
        slowest = slowest == 0 ? rate : std::min(slowest, rate);
    }
    const double ratio = slowest > 0 ? fastest / slowest : 0;
    const std::string measure = anchor.empty() ? name + " per-entry cost, largest/smallest" : name + " per-entry cost vs json dump, largest/smallest";
    return { measure, ratio, 2, ratio / 2, "<= 2x", slowest > 0 && ratio <= 2 };
}

// The cost per rule at 100,000 rules over that at 1,000.
bench::GoalRow routingGrowth(const bench::Runs& runs)
{
    const double small = bench::costMs(runs, "routing_scale/1000");
    const double large = bench::costMs(runs, "routing_scale/100000");
    const double ratio = small > 0 ? large / small : 0;
    return { "routing_scale per-rule cost, 100,000 / 1,000 rules", ratio, 2, ratio / 2, "<= 2x", small > 0 && large > 0 && ratio <= 2 };
}

const int goals = bench::addGoals([](const bench::Runs& runs) {
    return std::vector<bench::GoalRow> { flatness(runs, "catalog_encode"), flatness(runs, "catalog_decode"),
        flatness(runs, "routing_rewrite"), flatness(runs, "routing_rewrite_text"),
        flatness(runs, "routing_rewrite_text", "routing_rewrite_text_anchor"), routingGrowth(runs) };
});

} // namespace
