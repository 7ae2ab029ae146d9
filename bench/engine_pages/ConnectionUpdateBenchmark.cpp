// Cost of one report of the engine's connections stream on the connections page: 500 changed
// connections folded into the client's list of 5,000, turned into records, filtered by a
// search text and applied to the list model a view shows, printed as a ratio to a plain
// copy of the same 5,000 engine records measured in the same run.
//
//   update:  the client's fold of the events, Connection::convert, the model's search filter,
//            ConnectionListModel::setConnections
//   copy:    QList<ZovavuConnection> copied element by element (the floor of any update)

#include "ApplicationLibrary/engine/ConnectionListModel.h"
#include "ApplicationLibrary/engine/ConnectionListViewModel.h"

#include "bench/harness/BenchHarness.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QTemporaryDir>

#include <cstdio>
#include <map>

namespace {

using namespace kelvra;

constexpr int kConnections = 5000;
constexpr int kChanged = 500;

ZovavuConnection connection(int index)
{
    ZovavuConnection value;
    value.id = QStringLiteral("conn-%1").arg(index);
    value.inbound = QStringLiteral("tun-in");
    value.inboundType = QStringLiteral("tun");
    value.ipVersion = 4;
    value.network = index % 3 ? QStringLiteral("tcp") : QStringLiteral("udp");
    value.source = QStringLiteral("172.19.0.1:%1").arg(40000 + index % 20000);
    value.destination = QStringLiteral("93.184.%1.%2:443").arg(index % 250).arg(index % 200);
    value.domain = index % 4 ? QStringLiteral("host%1.example.com").arg(index) : QStringLiteral("video%1.cdn.example").arg(index);
    value.displayDestination = value.domain + QStringLiteral(":443");
    value.protocol = QStringLiteral("tls");
    value.createdAt = 1'765'886'400'000 + index;
    value.uplink = index;
    value.downlink = index * 3;
    value.uplinkTotal = index * 100;
    value.downlinkTotal = index * 900;
    value.rule = QStringLiteral("final");
    value.outbound = QStringLiteral("proxy");
    value.outboundType = QStringLiteral("vless");
    value.chain = { QStringLiteral("proxy") };
    return value;
}

struct Reports {
    QList<ZovavuConnection> list;
    // Two reports of the same 500 connections, so the iterations alternate between them.
    ZovavuConnectionEvents changed;
    ZovavuConnectionEvents changedBack;
};

const Reports& reports()
{
    static const Reports made = [] {
        Reports r;
        for (int index = 0; index < kConnections; ++index) {
            r.list.append(connection(index));
        }
        for (int index = 0; index < kChanged; ++index) {
            ZovavuConnection changed = r.list[index * (kConnections / kChanged)];
            r.changedBack.connections.append(changed);
            changed.downlinkTotal += 4096;
            r.changed.connections.append(changed);
        }
        return r;
    }();
    return made;
}

void update(benchmark::State& state)
{
    ConnectionListViewModel model;
    ConnectionListModel list;
    QObject::connect(&model, &ConnectionListViewModel::filteredConnectionsChanged, &list,
        [&] { list.setConnections(model.filteredConnections()); });
    QListView view;
    view.setModel(&list);
    model.setSearchText(QStringLiteral("example network:tcp"));
    QList<ZovavuConnection> client = reports().list;
    model.setConnections(client);
    bool flip = false;
    for (auto _ : state) {
        client = (flip ? reports().changedBack : reports().changed).appliedTo(std::move(client));
        model.setConnections(client);
        flip = !flip;
    }
    state.SetItemsProcessed(state.iterations());
}

void copy(benchmark::State& state)
{
    for (auto _ : state) {
        QList<ZovavuConnection> copied;
        copied.reserve(kConnections);
        for (const ZovavuConnection& value : reports().list) {
            copied.append(value);
        }
        benchmark::DoNotOptimize(copied.data());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(update)->Name("update")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(copy)->Name("copy")->Unit(benchmark::kMillisecond)->UseRealTime();

const int summary = bench::addSummary([](const bench::Runs& runs) {
    const double update = bench::rateOf(runs, "update");
    const double copy = bench::rateOf(runs, "copy");
    if (update > 0 && copy > 0) {
        std::printf("connections update (%d, %d changed, with a search)  %8.3f ms   plain copy %8.3f ms   ratio %.1f (update / copy)\n",
            kConnections, kChanged, 1000.0 / update, 1000.0 / copy, copy / update);
    }
    return true;
});

} // namespace
