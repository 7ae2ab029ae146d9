// The connection record: conversion of the engine's reports, equality and hashing over the
// six fields a row shows changing, the keyed JSON form, and the search grammar.

#include "ApplicationLibrary/engine/Connection.h"
#include "ApplicationLibrary/engine/ConnectionErrors.h"
#include "tests/engine_pages/EnginePagesTestSupport.h"
#include "tests/support/QStringPrinting.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;

// Four reports go in and three records come out, in the order given. Only the lowercase "dns" is
// dropped; "DNS" stays, so the comparison of the outbound type is case-sensitive. The small
// numbers make the unit visible: a closing time of 999 must read back as 999 ms. A negative
// closing time counts as none, which leaves the record active.
TEST(ConnectionRecord, ConversionKeepsOrderDropsOnlyDnsAndReadsTimesInMilliseconds)
{
    ZovavuConnection dns = engineConnection(QStringLiteral("dns-1"));
    dns.outboundType = QStringLiteral("dns");
    ZovavuConnection upper = engineConnection(QStringLiteral("upper"));
    upper.outboundType = QStringLiteral("DNS");
    ZovavuConnection closed = engineConnection(QStringLiteral("closed"));
    closed.closedAt = 999;
    closed.createdAt = 0;
    ZovavuConnection negative = engineConnection(QStringLiteral("negative"));
    negative.closedAt = -5;

    const QList<Connection> records = Connection::convert({ dns, upper, closed, negative });
    // This has to be an ASSERT, because the lines below index the list up to 2 and must not run on
    // a shorter one.
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0].id, QStringLiteral("upper"));
    EXPECT_EQ(records[1].id, QStringLiteral("closed"));
    EXPECT_EQ(records[2].id, QStringLiteral("negative"));
    ASSERT_TRUE(records[1].closedAt.has_value());
    EXPECT_EQ(records[1].closedAt->toMSecsSinceEpoch(), 999);
    EXPECT_EQ(records[1].createdAt.toMSecsSinceEpoch(), 0);
    EXPECT_FALSE(records[2].closedAt.has_value());
    EXPECT_TRUE(records[2].isActive());

    // Every field copied to its place.
    const ZovavuConnection full = engineConnection(QStringLiteral("full"));
    // The source report is kept beside the record so that each field is compared with what it was
    // copied from. Several names change on the way: protocol becomes protocolName, uplink becomes
    // upload and downlinkTotal becomes downloadTotal.
    const Connection record = Connection::from(full);
    EXPECT_EQ(record.protocolName, full.protocol);
    EXPECT_EQ(record.upload, full.uplink);
    EXPECT_EQ(record.downloadTotal, full.downlinkTotal);
    EXPECT_EQ(record.chain, full.chain);
    EXPECT_EQ(record.createdAt.toMSecsSinceEpoch(), full.createdAt);
    EXPECT_TRUE(Connection::convert({ dns, dns }).isEmpty());
}

// Each case changes one field of a copy of the base record and states whether the two must still
// be equal. Destination and chain may differ without breaking equality; a different id, a counter
// one higher or a closing time must break it.
TEST(ConnectionRecord, EqualityAndHashCoverTheIdTheCountersAndTheClosingTimeOnly)
{
    const Connection base = Connection::from(engineConnection(QStringLiteral("a")));
    const struct {
        const char* name;
        std::function<void(Connection&)> change;
        bool equal;
    } cases[] = {
        { "destination", [](Connection& c) { c.destination = QStringLiteral("elsewhere:1"); }, true },
        { "chain", [](Connection& c) { c.chain = { QStringLiteral("x") }; }, true },
        { "id", [](Connection& c) { c.id = QStringLiteral("b"); }, false },
        { "upload", [](Connection& c) { ++c.upload; }, false },
        { "download", [](Connection& c) { ++c.download; }, false },
        { "uploadTotal", [](Connection& c) { ++c.uploadTotal; }, false },
        { "downloadTotal", [](Connection& c) { ++c.downloadTotal; }, false },
        { "closed", [](Connection& c) { c.closedAt = QDateTime::fromMSecsSinceEpoch(5, Qt::UTC); }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connection changed = base;
        c.change(changed);
        EXPECT_EQ(changed == base, c.equal);
        // Hashes are compared only for equal records, since equal values must share a hash while
        // different values may collide by chance.
        if (c.equal) {
            EXPECT_EQ(qHash(changed), qHash(base));
        }
    }
    // The table sets an open record against a closed one. Here both are closed, at 5 ms and 6 ms,
    // so a comparison that looked only at whether a closing time is present would fail.
    Connection closedA = base;
    Connection closedB = base;
    closedA.closedAt = QDateTime::fromMSecsSinceEpoch(5, Qt::UTC);
    closedB.closedAt = QDateTime::fromMSecsSinceEpoch(6, Qt::UTC);
    EXPECT_FALSE(closedA == closedB);
}

// A record is written, read back and then damaged in one place at a time. An active record has 21
// keys and no closedAt: the key's absence is what says the connection is open.
TEST(ConnectionRecord, KeyedFormHasEveryFieldInOrderAndRefusesMissingOrMistypedKeys)
{
    Connection active = Connection::from(engineConnection(QStringLiteral("a")));
    // ordered_json keeps keys in the order they were written. Plain nlohmann::json sorts them by
    // name, which would hide a change of order.
    const nlohmann::ordered_json written = nlohmann::ordered_json::parse(active.toJson().toStdString());
    std::vector<std::string> keys;
    for (const auto& item : written.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys,
        (std::vector<std::string> { "id", "inbound", "inboundType", "ipVersion", "network", "source", "destination", "domain",
            "displayDestination", "protocolName", "user", "fromOutbound", "createdAt", "upload", "download", "uploadTotal",
            "downloadTotal", "rule", "outbound", "outboundType", "chain" }));

    // The closing time ends in 456 ms, so a round trip that went through whole seconds would come
    // back as 1'700'000'123'000 and fail.
    Connection closed = active;
    closed.closedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'123'456, Qt::UTC);
    const Connection read = Connection::fromJson(closed.toJson());
    EXPECT_EQ(read, closed);
    EXPECT_EQ(read.closedAt->toMSecsSinceEpoch(), 1'700'000'123'456);
    // Equality ignores these three fields, so the check of read against closed says nothing about
    // them and each needs its own.
    EXPECT_EQ(read.createdAt, closed.createdAt);
    EXPECT_EQ(read.domain, closed.domain);
    EXPECT_EQ(read.chain, closed.chain);
    EXPECT_FALSE(Connection::fromJson(active.toJson()).closedAt.has_value());

    // One case for each way a document can be wrong: a key left out, a value of the wrong type, or
    // a number out of range, 5'000'000'000 being more than 32 bits hold. A null closedAt is
    // refused although a missing one is accepted.
    const struct {
        const char* name;
        std::function<void(nlohmann::json&)> change;
    } broken[] = {
        { "no rule", [](nlohmann::json& d) { d.erase("rule"); } },
        { "no id", [](nlohmann::json& d) { d.erase("id"); } },
        { "ipVersion as text", [](nlohmann::json& d) { d["ipVersion"] = "4"; } },
        { "ipVersion too large", [](nlohmann::json& d) { d["ipVersion"] = 5'000'000'000LL; } },
        { "chain of numbers", [](nlohmann::json& d) { d["chain"] = { 1, 2 }; } },
        { "createdAt as text", [](nlohmann::json& d) { d["createdAt"] = "yesterday"; } },
        { "closedAt null", [](nlohmann::json& d) { d["closedAt"] = nullptr; } },
        { "not an object", [](nlohmann::json& d) { d = nlohmann::json::array(); } },
    };
    for (const auto& c : broken) {
        SCOPED_TRACE(c.name);
        // Parsed afresh for every case, so that each document has exactly one fault and the
        // earlier changes do not add up.
        nlohmann::json document = nlohmann::json::parse(active.toJson().toStdString());
        c.change(document);
        EXPECT_THROW(Connection::fromJson(QByteArray::fromStdString(document.dump())), DomainError);
    }
    // Text that is not JSON at all must end in the same DomainError, not in the parser's own
    // exception type.
    EXPECT_THROW(Connection::fromJson("{not json"), DomainError);
}

TEST(ConnectionRecord, SearchGrammar)
{
    Connection record = Connection::from(engineConnection(QStringLiteral("a")));
    record.network = QStringLiteral("tcp");
    record.inbound = QStringLiteral("mixed-in");
    record.inboundType = QStringLiteral("mixed");
    record.source = QStringLiteral("10.0.0.2:5353");
    record.destination = QStringLiteral("192.0.2.7:443");
    record.domain = QStringLiteral("video.example");
    // The variants are copied once the base record is complete, and each differs from it in one
    // field, so a differing result can only come from that field.
    Connection upper = record;
    upper.network = QStringLiteral("TCP");
    Connection six = record;
    six.network = QStringLiteral("tcp6");
    Connection noNetwork = record;
    noNetwork.network.clear();
    Connection decomposed = record;
    decomposed.domain = QStringLiteral("cafe\u0301.example");

    // The table holds references to the records above, so they must outlive it. "video 443"
    // matches because one term is in the domain and the other in the destination. A doubled,
    // leading or trailing space leaves an empty term, and that fails the whole search. The last
    // case expects the composed é to find e followed by a combining accent.
    const struct {
        const char* search;
        const Connection& connection;
        bool matches;
    } cases[] = {
        { "network:tcp", record, true },
        { "network:tcp", upper, false },
        { "network:tcp", six, false },
        { "network:", record, false },
        { "network:", noNetwork, true },
        { "inbound:mix", record, true },
        { "inbound.type:mix", record, false },
        { "inbound.type:mixed", record, true },
        { "source:10.0.", record, true },
        { "destination:", record, false },
        { "destination:192.0.2", record, true },
        { "port:443", record, false },
        { "destination:192.0.2.7:443", record, false },
        { "video 443", record, true },
        { "video  443", record, false },
        { "video ", record, false },
        { " video", record, false },
        { "Video", record, false },
        { "", record, false },
        { " ", record, false },
        { "example", record, true },
        { "caf\u00e9", decomposed, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        EXPECT_EQ(c.connection.matches(QString::fromUtf8(c.search)), c.matches);
    }
    // A plain term with two colons is the whole text in the destination.
    Connection keyed = record;
    keyed.destination = QStringLiteral("x destination:192.0.2.7:443");
    EXPECT_TRUE(keyed.matches(QStringLiteral("destination:192.0.2.7:443")));
}
