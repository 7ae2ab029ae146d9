// The engine's side of tailscaled: its status and ping answers read as records, its refusals
// as texts, HTTP over its Unix socket (length, chunks, close, broken answers), the
// protocol's codec and the FQDN display form.

#include "Library/engine/ZovavuFormat.h"
#include "Library/engine/ZovavuTailscaleDaemon.h"
#include "Library/engine/ZovavuTailscaleDaemonJson.h"
#include "Library/engine/ZovavuTailscaleLocalRequest.h"
#include "Library/tunnel/TailscaleCodec.h"
#include "Library/tunnel/TailscaleStatusParts.h"
#include "tests/support/TestSupport.h"
#include "tests/tailscale/TailscaleTestSupport.h"

#include <QDateTime>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;

namespace {

// The tag "ts" comes from here, not from the JSON, so tests that need distinct endpoints overwrite
// it afterwards.
ZovavuTailscaleEndpointStatus fixtureStatus()
{
    return ZovavuTailscaleDaemonJson::endpointStatus(QStringLiteral("ts"),
        QJsonDocument::fromJson(tailscaleFixture(QStringLiteral("status.json"))).object());
}

// Returns the first peer with this host name in group order, or null. The pointer leads into
// `status`, so the caller must keep that object alive and unchanged while using it.
const ZovavuTailscalePeer* find(const ZovavuTailscaleEndpointStatus& status, const QString& host)
{
    for (const auto& group : status.userGroups) {
        for (const auto& member : group.peers) {
            if (member.hostName == host) {
                return &member;
            }
        }
    }
    return nullptr;
}

// `done` is set by success and failure alike; `error` tells them apart. `status` stays 0 when a
// request fails before any HTTP answer came.
struct Outcome {
    bool done = false;
    int status = 0;
    QByteArray body;
    QString error;
    QList<QByteArray> lines;
};

// Drives one request to its end in the event loop and returns what its signals reported. `outcome`
// is declared before `request`, so it outlives the object whose handlers write to it.
Outcome run(ZovavuTailscaleLocalRequest::Kind kind, const QByteArray& method, const QByteArray& target, std::function<bool(const Outcome&)> until = {})
{
    Outcome outcome;
    ZovavuTailscaleLocalRequest request(kind, method, target, {});
    QObject::connect(&request, &ZovavuTailscaleLocalRequest::finished, [&](int status, const QByteArray& body) {
        // The whole record is replaced here, so the lines gathered so far are passed back in;
        // otherwise finishing would erase them.
        outcome = { true, status, body, {}, outcome.lines };
    });
    QObject::connect(&request, &ZovavuTailscaleLocalRequest::failed, [&](int status, const QString& message) {
        outcome.done = true;
        outcome.status = status;
        outcome.error = message;
    });
    QObject::connect(&request, &ZovavuTailscaleLocalRequest::line, [&](const QByteArray& line) { outcome.lines.append(line); });
    request.start();
    // The wait's own result is dropped: after ten seconds without an answer the caller gets an
    // Outcome whose `done` is still false. An empty `until` is skipped, as calling it would throw.
    waitUntil([&] { return outcome.done || (until && until(outcome)); }, std::chrono::seconds(10));
    return outcome;
}

} // namespace

// Reads the fixture once and checks the converted record from the outside in: the daemon's state,
// the groups in order, the exit node, then single peers chosen for their odd fields.
TEST(TailscaleDaemonJson, StatusBecomesSortedUserGroupsWithSelfExitNodeAndTimes)
{
    const auto status = fixtureStatus();
    EXPECT_EQ(status.backendState.text(), QStringLiteral("Running"));
    EXPECT_EQ(status.backendState.kind(), ZovavuTailscaleBackendState::Kind::running);
    EXPECT_EQ(status.networkName, QStringLiteral("alice@example.com"));
    EXPECT_TRUE(status.authURL.isEmpty());
    // Fatal on purpose, because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(status.userGroups.size(), 3);
    EXPECT_EQ(status.userGroups[0].userID, 1001);
    // A user without a display name still keeps a group, with the name left empty.
    EXPECT_EQ(status.userGroups[1].displayName, QString());
    EXPECT_EQ(status.userGroups[2].loginName, QStringLiteral("carol@other.example"));
    ASSERT_TRUE(status.exitNode.has_value());
    EXPECT_EQ(status.exitNode->stableID, QStringLiteral("nExit1CNTRL"));

    const auto* build = find(status, QStringLiteral("build-server"));
    ASSERT_NE(build, nullptr);
    EXPECT_EQ(build->sshHostKeys.size(), 2);
    EXPECT_EQ(build->keyExpiry, 0); // absent
    EXPECT_EQ(build->lastSeen, 0);  // the zero time
    const auto* old = find(status, QStringLiteral("old-laptop"));
    ASSERT_NE(old, nullptr);
    EXPECT_FALSE(old->online);
    EXPECT_TRUE(old->expired);
    // The field holds whole seconds since the epoch, so the fraction in the fixture must neither
    // break the parsing nor show in the result.
    EXPECT_EQ(old->lastSeen, QDateTime(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC).toSecsSinceEpoch()); // nine fraction digits
    const auto* nas = find(status, QStringLiteral("friend-nas"));
    ASSERT_NE(nas, nullptr);
    EXPECT_TRUE(nas->shareeNode);
    EXPECT_EQ(find(status, QStringLiteral("exit-box"))->rxBytes, 123456);
}

TEST(TailscaleDaemonJson, PingRepliesAndRefusals)
{
    // Latency arrives in seconds and is kept in milliseconds: 0.5 becomes 500 and 0.25 becomes
    // 250. Both are exact in binary, so comparing with equality holds. An Endpoint marks the reply
    // as direct, while a DERP region code marks it as relayed.
    const auto direct = ZovavuTailscaleDaemonJson::pingResult(QJsonDocument::fromJson(R"({"LatencySeconds":0.5,"Endpoint":"1.2.3.4:5"})").object());
    EXPECT_EQ(direct, (ZovavuTailscalePingResult { 500, true, QString(), QStringLiteral("1.2.3.4:5"), QString() }));
    const auto relayed = ZovavuTailscaleDaemonJson::pingResult(QJsonDocument::fromJson(R"({"LatencySeconds":0.25,"DERPRegionCode":"nyc"})").object());
    EXPECT_EQ(relayed, (ZovavuTailscalePingResult { 250, false, QStringLiteral("nyc"), QString(), QString() }));

    // One row for each source of the text: the "error" member of a JSON body, a plain body, a 403
    // that also gains advice about the operator, and an empty body that falls back to a sentence
    // with the status. Only the start is compared, because the 403 text goes on after the daemon's
    // words.
    const struct {
        int status;
        QByteArray body;
        QString starts;
        bool operatorNote;
    } cases[] = {
        { 500, R"({"error":"backend not running"})", QStringLiteral("backend not running"), false },
        { 400, "plain words\n", QStringLiteral("plain words"), false },
        { 403, "access denied", QStringLiteral("access denied"), true },
        { 502, "", QStringLiteral("tailscaled answered HTTP 502."), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        const QString text = ZovavuTailscaleDaemonJson::errorText(c.status, c.body);
        EXPECT_TRUE(text.startsWith(c.starts)) << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("operator")), c.operatorNote);
    }
    // A long body is cut: 1000 characters come back as exactly 300.
    EXPECT_EQ(ZovavuTailscaleDaemonJson::errorText(500, QByteArray(1000, 'x')).size(), 300);
}

TEST(TailscaleDaemonJson, EndpointTagsOfAConfigurationAndTheFQDNForm)
{
    // The wireguard endpoint is passed over and the two tailscale tags keep the order of the
    // configuration.
    EXPECT_EQ(ZovavuTailscaleDaemon::endpointTags(QStringLiteral(
                  R"({"endpoints":[{"type":"wireguard","tag":"wg"},{"type":"tailscale","tag":"a"},{"type":"tailscale","tag":"b"}]})")),
        (QStringList { QStringLiteral("a"), QStringLiteral("b") }));
    // Text that does not parse gives an empty list rather than an error.
    EXPECT_TRUE(ZovavuTailscaleDaemon::endpointTags(QStringLiteral("not json")).isEmpty());
    EXPECT_EQ(ZovavuFormatFQDN(QStringLiteral("host.tail.ts.net.")), QStringLiteral("host.tail.ts.net"));
    // Just one trailing dot is removed, so "host.." keeps its first.
    EXPECT_EQ(ZovavuFormatFQDN(QStringLiteral("host..")), QStringLiteral("host."));
    EXPECT_EQ(ZovavuFormatFQDN(QString()), QString());
}

// The daemon's word is kept as it came; only an exact word is a known state.
TEST(TailscaleDaemonJson, BackendStatesAreTheDaemonsExactWords)
{
    using Kind = ZovavuTailscaleBackendState::Kind;
    // The rows "running" and " Running" fix that neither case nor spaces are forgiven; the empty
    // and the unfamiliar word fall to unknown as well.
    const struct {
        const char* word;
        Kind kind;
    } cases[] = {
        { "NoState", Kind::noState },
        { "InUseOtherUser", Kind::inUseOtherUser },
        { "NeedsLogin", Kind::needsLogin },
        { "NeedsMachineAuth", Kind::needsMachineAuth },
        { "Stopped", Kind::stopped },
        { "Starting", Kind::starting },
        { "Running", Kind::running },
        { "running", Kind::unknown },
        { " Running", Kind::unknown },
        { "", Kind::unknown },
        { "Sleeping", Kind::unknown },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const ZovavuTailscaleEndpointStatus status = ZovavuTailscaleDaemonJson::endpointStatus(
            QStringLiteral("ep"), QJsonObject { { "BackendState", QString::fromLatin1(c.word) } });
        EXPECT_EQ(status.backendState.kind(), c.kind);
        // The text must survive even where the kind is unknown, so an unfamiliar state can still
        // be shown as the daemon wrote it.
        EXPECT_EQ(status.backendState.text(), QString::fromLatin1(c.word));
    }
    // This record is made without any answer from the daemon, yet carries the same kind as the
    // word "NoState".
    EXPECT_EQ(ZovavuTailscaleDaemonJson::noState(QStringLiteral("ep")).backendState.kind(), Kind::noState);
}

// Encodes and decodes again, then compares whole records, so a field the codec forgot shows up
// once the fixture gives it a value other than its default.
TEST(TailscaleCodec, StatusAndPingSurviveTheTunnelProtocol)
{
    ZovavuTailscaleStatusUpdate update;
    update.endpoints.append(fixtureStatus());
    update.endpoints.append(ZovavuTailscaleDaemonJson::noState(QStringLiteral("other")));
    EXPECT_EQ(TailscaleCodec::decodeStatusUpdate(TailscaleCodec::encode(update)), update);
    // 12.5 checks that fractions of a millisecond survive, and the empty fourth field that an
    // empty text does too.
    const ZovavuTailscalePingResult result { 12.5, false, QStringLiteral("fra"), QString(), QStringLiteral("e") };
    EXPECT_EQ(TailscaleCodec::decodePingResult(TailscaleCodec::encode(result)), result);
}

TEST(TailscaleStatusParts, ALargeStatusGoesInPartsOfTheGivenSizeAndComesBackWhole)
{
    ZovavuTailscaleStatusUpdate update;
    update.endpoints.append(fixtureStatus());
    update.endpoints.append(ZovavuTailscaleDaemonJson::noState(QStringLiteral("other")));
    update.endpoints.append(fixtureStatus());
    // The third endpoint repeats the first one's content, so the tag is what tells the two apart.
    update.endpoints.last().endpointTag = QStringLiteral("third");
    // Splits at `partBytes`, feeds the parts in order to a fresh Assembly and returns what the
    // last add() gave.
    const auto whole = [&](qsizetype partBytes) {
        TailscaleStatusParts::Assembly assembly;
        std::optional<ZovavuTailscaleStatusUpdate> assembled;
        int reports = 0;
        // A refused split becomes an empty list, which then fails the count of reports below
        // instead of reading an empty optional.
        const QList<QJsonObject> parts = TailscaleStatusParts::split(update, partBytes).value_or(QList<QJsonObject>());
        for (const QJsonObject& part : parts) {
            // The limit applies to the compact JSON form of a part, its wrapping included.
            EXPECT_LE(QJsonDocument(part).toJson(QJsonDocument::Compact).size(), partBytes);
            assembled = assembly.add(part);
            reports += assembled ? 1 : 0;
        }
        // Exactly one part may complete the status. Since `assembled` is overwritten by each
        // add(), a completion before the last part would leave it empty and fail the caller's
        // comparison.
        EXPECT_EQ(reports, 1);
        return assembled;
    };
    // One part: the event as it always was.
    const auto one = TailscaleStatusParts::split(update, TailscaleStatusParts::kPartBytes);
    ASSERT_TRUE(one.has_value());
    ASSERT_EQ(one->size(), 1);
    // A status that fits is sent without any part wrapping, equal to the plain encoding.
    EXPECT_EQ(one->first(), TailscaleCodec::encode(update));
    // Parts that cut endpoints, groups and peers at every kind of place.
    for (const qsizetype partBytes : { 3500, 5000, 8000 }) {
        SCOPED_TRACE(partBytes);
        // Makes sure the size really forces a cut; with one part the next check would prove
        // little.
        EXPECT_GT(TailscaleStatusParts::split(update, partBytes)->size(), 1);
        EXPECT_EQ(whole(partBytes), update);
    }
    // A peer larger than a part, and more parts than a receiver takes, are not split.
    EXPECT_EQ(TailscaleStatusParts::split(update, 600), std::nullopt);
    ZovavuTailscaleStatusUpdate huge = update;
    for (int i = 0; i < 400; ++i) {
        // Adds 400 copies of one peer. Each copy fits a part of 5000 bytes, so here the number of
        // parts is what makes split() give up.
        huge.endpoints.first().userGroups.first().peers.append(huge.endpoints.first().userGroups.first().peers.first());
    }
    EXPECT_EQ(TailscaleStatusParts::split(huge, 5000), std::nullopt);

    // A part out of turn drops what was being put together; the next status comes whole.
    const QList<QJsonObject> parts = *TailscaleStatusParts::split(update, 3500);
    // Part 2 is used below, so at least three parts must exist.
    ASSERT_GE(parts.size(), 3);
    TailscaleStatusParts::Assembly assembly;
    EXPECT_EQ(assembly.add(parts.at(0)), std::nullopt);
    // Part 2 arrives where part 1 is due, which discards part 0. Part 1 then has nothing to
    // continue, so it yields nothing either.
    EXPECT_EQ(assembly.add(parts.at(2)), std::nullopt);
    EXPECT_EQ(assembly.add(parts.at(1)), std::nullopt);
    std::optional<ZovavuTailscaleStatusUpdate> assembled;
    // Reuses the same Assembly: starting again at part 0 must work after the broken series, and
    // the last part returns the full status.
    for (const QJsonObject& part : parts) {
        assembled = assembly.add(part);
    }
    EXPECT_EQ(assembled, update);
}

TEST(TailscaleLocalRequest, LengthChunksCloseAndBrokenAnswers)
{
    const QString socket = fakeDaemonSocketPath();
    // Must be set before the first request, since the socket path is taken from this variable.
    qputenv("KELVRA_TAILSCALED_SOCKET", socket.toUtf8());
    EXPECT_EQ(ZovavuTailscaleLocalRequest::socketPath(), socket);
    {
        // Runs before the server below exists, so nothing answers at the path: the failure carries
        // status 0 and a text of its own.
        const Outcome missing = run(ZovavuTailscaleLocalRequest::Kind::plain, "GET", "/localapi/v0/status");
        EXPECT_EQ(missing.status, 0);
        EXPECT_TRUE(missing.error.contains(QStringLiteral("Cannot reach tailscaled"))) << missing.error.toStdString();
    }
    FixtureServer daemon(FixtureServer::UnixSocket { socket });
    ASSERT_TRUE(daemon.isListening());
    daemon.on("GET", QStringLiteral("/length"), FixtureResponse::json(200, "{\"a\":1}"));
    FixtureResponse closeDelimited = FixtureResponse::json(200, "{\"b\":2}");
    // Without a length, only the closing of the connection tells the reader that the body is
    // complete.
    closeDelimited.omitContentLength = true;
    daemon.on("GET", QStringLiteral("/close"), closeDelimited);
    // The body stops in the middle of a JSON object, so the first line can only be completed by a
    // later push.
    FixtureResponse chunked = FixtureResponse::json(200, "{\"c\":");
    chunked.stream = true;
    daemon.on("GET", QStringLiteral("/stream"), chunked);
    daemon.on("GET", QStringLiteral("/refused"), FixtureResponse::json(403, R"({"error":"denied"})"));

    const Outcome length = run(ZovavuTailscaleLocalRequest::Kind::plain, "GET", "/length");
    EXPECT_TRUE(length.error.isEmpty());
    EXPECT_EQ(length.body, QByteArray("{\"a\":1}"));
    EXPECT_EQ(run(ZovavuTailscaleLocalRequest::Kind::plain, "GET", "/close").body, QByteArray("{\"b\":2}"));
    const Outcome refused = run(ZovavuTailscaleLocalRequest::Kind::plain, "GET", "/refused");
    // An HTTP refusal arrives through `failed` with its real status, unlike the unreachable socket
    // above.
    EXPECT_EQ(refused.status, 403);
    EXPECT_TRUE(refused.error.startsWith(QStringLiteral("denied"))) << refused.error.toStdString();

    // A stream delivers whole lines, also across chunks.
    Outcome lines;
    // Built by hand rather than through run(), because the test has to push data while the request
    // is still open.
    ZovavuTailscaleLocalRequest stream(ZovavuTailscaleLocalRequest::Kind::stream, "GET", "/stream", {});
    QObject::connect(&stream, &ZovavuTailscaleLocalRequest::line, [&](const QByteArray& line) { lines.lines.append(line); });
    stream.start();
    // The pushes need an open stream to go to, so the test first waits until the server counts
    // one.
    ASSERT_TRUE(waitUntil([&] { return daemon.openStreams(QStringLiteral("/stream")) == 1; }));
    // The opening "{\"c\":" and "1}" form the first line, while the rest of this push has no
    // newline yet and must be held back until the second push ends it.
    daemon.push(QStringLiteral("/stream"), "1}\n{\"d\"");
    daemon.push(QStringLiteral("/stream"), ":2}\n");
    ASSERT_TRUE(waitUntil([&] { return lines.lines.size() == 2; }));
    EXPECT_EQ(lines.lines, (QList<QByteArray> { "{\"c\":1}", "{\"d\":2}" }));
    stream.abort();
    // Aborting must close the connection, which the server notices as its count of open streams
    // falling back to 0.
    EXPECT_TRUE(waitUntil([&] { return daemon.openStreams(QStringLiteral("/stream")) == 0; }));
    qunsetenv("KELVRA_TAILSCALED_SOCKET");
}
