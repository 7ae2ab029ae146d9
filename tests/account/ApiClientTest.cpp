/*
 * Drives the service client against local fixture servers and checks what goes out, what comes
 * back as JSON or as an exception, and what the responseObserved signal tells. A test scripts
 * answers per method and path, awaits a call or takes its exception through failureOf and as, and
 * then reads the requests the server recorded. The address comes from KELVRA_API_BASE at the
 * moment a URL is built, so the fixture has to exist before apiUrl is called, while the client may
 * be built earlier. The variable is shared by the process, so these tests cannot run in parallel
 * threads.
 */
#include "tests/account/AccountTestSupport.h"

#include "ApplicationLibrary/account/KelvraApiClient.h"
#include "ApplicationLibrary/account/KelvraApiException.h"
#include "ApplicationLibrary/account/KelvraInstallId.h"
#include "ApplicationLibrary/account/KelvraServiceSettings.h"
#include "ApplicationLibrary/account/KelvraUrlError.h"
#include "Library/core/CancelledError.h"
#include "Library/core/DomainError.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

using namespace kelvra;
using namespace kelvra::test;
using namespace std::chrono_literals;

namespace {

// Knows only the address in the environment. A client with a base address in its settings has to
// be asked through its own apiUrl instead.
QUrl apiUrl(const QString& path) { return KelvraServiceSettings::apiUrl(path); }

const QString kServers = QStringLiteral("/api/v2/servers");

// A client of one test that records every response it observed.
struct HookRecorder {
    // Connects before a test can send anything, so the first response is recorded too. The lambda
    // holds this, so the recorder has to outlive the requests made through its client.
    explicit HookRecorder(KelvraApiClient::Settings settings = {}) : client(settings)
    {
        QObject::connect(&client, &KelvraApiClient::responseObserved, [this](bool arrived) { calls.append(arrived); });
    }
    KelvraApiClient client;
    // One entry per signal, in order: true when an answer arrived, even a 500 or a 200 that cannot
    // be parsed, and false for a transient transport failure. Cancelled and refused requests leave
    // no entry.
    QList<bool> calls;
};

} // namespace

TEST(ApiClient, SendsTheCommonHeadersInOrder)
{
    KelvraApiClient client;
    ServiceFixture fixture;
    fixture.server.on("GET", kServers, FixtureResponse::json(200, R"({"ok":true})"));
    await(client.get(apiUrl(kServers), QStringLiteral("tok-1"), {}));

    const FixtureRequest request = fixture.server.requests(kServers).at(0);
    // Order and spelling both count here. Headers that Qt adds by itself, such as Host, are
    // dropped by commonHeaderNames and cannot disturb the comparison.
    EXPECT_EQ(commonHeaderNames(request),
        (QByteArrayList { "Accept", "Content-Type", "X-Kelvra-Version-Code", "X-Kelvra-Version-Name", "X-Kelvra-Install-Id",
            "X-Kelvra-Device-Key", "Authorization" }));
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("X-Kelvra-Version-Code"), KELVRA_TEST_BUILD_NUMBER);
    EXPECT_EQ(request.header("X-Kelvra-Version-Name"), KELVRA_TEST_VERSION_NAME);
    // The id is asked for again after the request has gone out, so this also requires it to stay
    // the same between two calls.
    EXPECT_EQ(request.header("X-Kelvra-Install-Id"), KelvraInstallId::value().toUtf8());
    EXPECT_EQ(request.header("X-Kelvra-Device-Key"), KelvraInstallId::deviceKey().toUtf8());
    EXPECT_EQ(request.header("Authorization"), "Bearer tok-1");
}

TEST(ApiClient, EmptyTokenSendsNoAuthorizationAndExtraHeadersReplaceCommonOnes)
{
    KelvraApiClient client;
    ServiceFixture fixture;
    fixture.server.on("GET", kServers, FixtureResponse::json(200, "{}"));
    fixture.server.on("POST", kServers, FixtureResponse::json(200, "{}"));
    // An empty token is treated like the missing one of the POST below: neither may produce a bare
    // "Bearer ". An extra header replaces the client's own header of the same name, as Accept
    // does, and one with a new name is added.
    await(client.get(apiUrl(kServers), QString(), { { "Accept", "text/plain" }, { "X-Extra", "1" } }));
    await(client.post(apiUrl(QStringLiteral("/api/v2/servers")), nlohmann::json::object(), std::nullopt));

    // Without a path the server hands back the requests to all paths in order of arrival, so index
    // 0 is the GET and index 1 the POST.
    const auto requests = fixture.server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_FALSE(requests[0].hasHeader("Authorization"));
    EXPECT_EQ(requests[0].header("Accept"), "text/plain");
    EXPECT_EQ(requests[0].header("X-Extra"), "1");
    EXPECT_FALSE(requests[1].hasHeader("Authorization"));
}

TEST(ApiClient, SuccessfulAnswersBecomeObjects)
{
    KelvraApiClient client;
    ServiceFixture fixture;
    fixture.server.on("GET", QStringLiteral("/empty"), FixtureResponse::json(200, ""));
    fixture.server.on("GET", QStringLiteral("/array"), FixtureResponse::json(200, "[1,2]"));
    fixture.server.on("GET", QStringLiteral("/object"), FixtureResponse::json(201, R"({"a":[1,"b"]})"));
    fixture.server.on("DELETE", QStringLiteral("/gone"), FixtureResponse::json(204, ""));

    // Callers can count on an object after success: an empty body and an array both become {}
    // instead of an error. A bare scalar or plain text is not softened this way and fails as
    // malformed JSON.
    EXPECT_EQ(await(client.get(apiUrl(QStringLiteral("/empty")), std::nullopt)), nlohmann::json::object());
    EXPECT_EQ(await(client.get(apiUrl(QStringLiteral("/array")), std::nullopt)), nlohmann::json::object());
    EXPECT_EQ(await(client.get(apiUrl(QStringLiteral("/object")), std::nullopt)), nlohmann::json::parse(R"({"a":[1,"b"]})"));
    // deleteResource gives back the status and not a body, which is what lets the account service
    // tell a 204 from a 202.
    EXPECT_EQ(await(client.deleteResource(apiUrl(QStringLiteral("/gone")), std::nullopt)), 204);
    // send hands out the status next to the object, for callers that need both. A 201 counts as
    // success just as a 200 does.
    const auto [status, object] = await(client.send(apiUrl(QStringLiteral("/object")), "GET", std::nullopt, std::nullopt, {}));
    EXPECT_EQ(status, 201);
}

TEST(ApiClient, ARequestGoesOutAsItIsMadeWithoutWaitingForTheEventLoop)
{
    // A program that builds its window next must not hold its requests until it is done.
    KelvraApiClient client;
    ServiceFixture fixture;
    fixture.server.on("GET", kServers, FixtureResponse::json(200, R"({"ok":true})"));
    // The request is made here but awaited only after the check, so the server can see it in time
    // only if the call itself put it on the wire. Awaiting it first would let a client that sends
    // late pass as well.
    auto request = client.get(apiUrl(kServers), std::nullopt);
    EXPECT_TRUE(fixture.server.waitForRequests(1, 10s));
    EXPECT_EQ(await(std::move(request)), nlohmann::json::parse(R"({"ok":true})"));
}

TEST(ApiClient, MalformedSuccessfulAnswerIsAJsonErrorAfterTheHookHeardOfIt)
{
    ServiceFixture fixture;
    HookRecorder hook;
    KelvraApiClient& client = hook.client;
    fixture.server.on("GET", QStringLiteral("/text"), FixtureResponse::text(200, "not json"));
    fixture.server.on("GET", QStringLiteral("/scalar"), FixtureResponse::json(200, "\"just a string\""));
    for (const char* path : { "/text", "/scalar" }) {
        // The service reported success, so the fault lies in reading the body and is a
        // DomainError, not a KelvraApiException. as catches by reference and would also match a
        // derived type, which is why the domain and the second type are checked separately.
        const auto error = failureOf(client.get(apiUrl(QString::fromLatin1(path)), std::nullopt));
        const auto json = as<DomainError>(error);
        ASSERT_TRUE(json) << path;
        EXPECT_EQ(json->domain(), QStringLiteral("KelvraJSON"));
        EXPECT_FALSE(as<KelvraApiException>(error));
    }
    // The hook speaks about the network, which worked both times, and not about the body. It
    // therefore hears true before the parse error is thrown.
    EXPECT_EQ(hook.calls, (QList<bool> { true, true }));
}

TEST(ApiClient, FailedAnswersCarryTheServiceMessage)
{
    KelvraApiClient client;
    struct Case {
        int status;
        QByteArray body;
        QString message;
    };
    // message is looked up first, and detail counts only when message is absent. A message that is
    // present but empty, null or not a string ends the search: status 400 with message "" and
    // detail "ignored" gives "HTTP 400", not "ignored". Bodies that are not JSON objects, like the
    // HTML page and the array, fall back to the status in the same way.
    const Case cases[] = {
        { 404, R"({"detail":"No such device"})", QStringLiteral("No such device") },
        { 400, R"({"message":"","detail":"ignored"})", QStringLiteral("HTTP 400") },
        { 400, R"({"message":null,"detail":"ignored"})", QStringLiteral("HTTP 400") },
        { 422, R"({"message":7,"detail":"ignored"})", QStringLiteral("HTTP 422") },
        { 401, R"({"message":"Code expired","detail":"other"})", QStringLiteral("Code expired") },
        { 502, "<html><body>Bad gateway</body></html>", QStringLiteral("HTTP 502") },
        { 500, R"(["message"])", QStringLiteral("HTTP 500") },
    };
    ServiceFixture fixture;
    for (const Case& c : cases) {
        // Each round scripts the same path again, which replaces the answer of the round before. A
        // POST returns on its first answer, so the 502 case costs no retries as it would with a
        // GET.
        fixture.server.on("POST", QStringLiteral("/fail"), FixtureResponse::json(c.status, c.body));
        const auto error = as<KelvraApiException>(failureOf(client.post(apiUrl(QStringLiteral("/fail")), { { "a", 1 } }, std::nullopt)));
        ASSERT_TRUE(error) << c.body.toStdString();
        EXPECT_EQ(error->statusCode(), c.status);
        EXPECT_EQ(error->message(), c.message) << c.body.toStdString();
        EXPECT_EQ(error->description(), c.message);
    }
}

TEST(ApiClient, OnlyGetRetriesAndOnlyOnGatewayErrors)
{
    KelvraApiClient client;
    ServiceFixture fixture;
    QMutex mutex;
    QList<qint64> arrivals;
    QElapsedTimer clock;
    clock.start();
    // The handler is asked before the scripted answers, and returning nullopt passes the request
    // on to them. It can thus stamp each arrival without changing what the client receives.
    fixture.server.setHandler([&](const FixtureRequest&) -> std::optional<FixtureResponse> {
        QMutexLocker lock(&mutex);
        arrivals.append(clock.elapsed());
        return std::nullopt;
    });

    // A list of answers is handed out one per request: 503, 503, then 200. The third attempt
    // succeeds, and the two failures before it do not show in the result.
    fixture.server.on("GET", QStringLiteral("/flaky"),
        { FixtureResponse::json(503, "{}"), FixtureResponse::json(503, "{}"), FixtureResponse::json(200, R"({"n":3})") });
    EXPECT_EQ(await(client.get(apiUrl(QStringLiteral("/flaky")), std::nullopt)), nlohmann::json::parse(R"({"n":3})"));
    ASSERT_EQ(arrivals.size(), 3);
    // The pauses are at least 350 ms and then 900 ms.
    EXPECT_GE(arrivals[1] - arrivals[0], 350);
    // Lower bounds are enough: a busy machine can stretch a pause, but the client may not shorten
    // it.
    EXPECT_GE(arrivals[2] - arrivals[1], 900);

    // The remaining gateway statuses, this time without a recovery. The GET gives up after three
    // attempts and throws what the last answer said, so the message has to be "third" and not
    // "first".
    for (const int status : { 502, 504 }) {
        fixture.server.on("GET", QStringLiteral("/down"),
            { FixtureResponse::json(status, R"({"message":"first"})"), FixtureResponse::json(status, R"({"message":"second"})"),
                FixtureResponse::json(status, R"({"message":"third"})") });
        // The count goes on across both rounds: it stands at 0 before 502 and at 3 before 504.
        // Taking the difference leaves the three attempts of the current round.
        const int before = fixture.server.count(QStringLiteral("/down"));
        const auto error = as<KelvraApiException>(failureOf(client.get(apiUrl(QStringLiteral("/down")), std::nullopt)));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->statusCode(), status);
        EXPECT_EQ(error->message(), QStringLiteral("third"));
        EXPECT_EQ(fixture.server.count(QStringLiteral("/down")) - before, 3);
    }

    // A 500 comes from the service and not from a gateway, so even a GET stops after one attempt.
    fixture.server.on("GET", QStringLiteral("/broken"), FixtureResponse::json(500, "{}"));
    EXPECT_TRUE(as<KelvraApiException>(failureOf(client.get(apiUrl(QStringLiteral("/broken")), std::nullopt))));
    EXPECT_EQ(fixture.server.count(QStringLiteral("/broken")), 1);

    // A 503 does not prove that nothing happened: the service may have carried out the change
    // before the answer was lost. Repeating a POST could do the work twice, so it goes out once,
    // and the DELETE below follows the same rule.
    fixture.server.on("POST", QStringLiteral("/post"), FixtureResponse::json(503, "{}"));
    EXPECT_TRUE(as<KelvraApiException>(failureOf(client.post(apiUrl(QStringLiteral("/post")), {}, std::nullopt))));
    EXPECT_EQ(fixture.server.count(QStringLiteral("/post")), 1);

    fixture.server.on("DELETE", QStringLiteral("/delete"), FixtureResponse::json(503, "{}"));
    EXPECT_TRUE(as<KelvraApiException>(failureOf(client.deleteResource(apiUrl(QStringLiteral("/delete")), std::nullopt))));
    EXPECT_EQ(fixture.server.count(QStringLiteral("/delete")), 1);
}

TEST(ApiClient, HookHearsOfAnswersAndTransientFailuresOnly)
{
    HookRecorder hook;
    KelvraApiClient& client = hook.client;
    // A server is started and dropped just to learn a port that has been freed again. Connecting
    // to it is refused at once, which gives a transport failure without waiting for a time-out.
    quint16 closedPort = 0;
    {
        FixtureServer gone;
        closedPort = gone.port();
    }
    ServiceFixture fixture;
    fixture.server.on("GET", QStringLiteral("/error"), FixtureResponse::json(500, "{}"));
    EXPECT_TRUE(failureOf(client.get(apiUrl(QStringLiteral("/error")), std::nullopt)));
    // A 500 still proves that the service was reached, so the hook hears true although the call
    // threw.
    EXPECT_EQ(hook.calls, QList<bool> { true });

    // Built by hand because apiUrl would lead to the running fixture server.
    const QUrl refused(QStringLiteral("http://127.0.0.1:%1/api/v2/servers").arg(closedPort));
    const auto error = failureOf(client.get(refused, std::nullopt));
    const auto urlError = as<KelvraUrlError>(error);
    ASSERT_TRUE(urlError);
    EXPECT_EQ(urlError->code(), KelvraUrlError::Code::cannotConnectToHost);
    EXPECT_TRUE(KelvraApiClient::isTransientNetworkError(error));
    EXPECT_EQ(hook.calls, (QList<bool> { true, false }));
}

TEST(ApiClient, ShortAttemptTimeoutIsATransientTimeOut)
{
    // Cuts the limit of one attempt from the default fifteen seconds to 300 ms; the other settings
    // keep their defaults.
    HookRecorder hook({ .attemptTimeout = 300ms });
    KelvraApiClient& client = hook.client;
    ServiceFixture fixture;
    fixture.server.on("GET", QStringLiteral("/silent"), silence());
    const auto error = failureOf(client.get(apiUrl(QStringLiteral("/silent")), std::nullopt));
    ASSERT_TRUE(as<KelvraUrlError>(error));
    EXPECT_EQ(as<KelvraUrlError>(error)->code(), KelvraUrlError::Code::timedOut);
    EXPECT_TRUE(KelvraApiClient::isTransientNetworkError(error));
    EXPECT_EQ(hook.calls, QList<bool> { false });
    // A time-out is not retried, not even for GET.
    EXPECT_EQ(fixture.server.count(QStringLiteral("/silent")), 1);
}

TEST(ApiClient, ServerThatNeverAnswersTimesOutAfterFifteenSeconds)
{
    // Uses the default settings, so this test takes at least fifteen seconds of real time. A test
    // runner with a shorter limit per test would stop it before the client gives up.
    HookRecorder hook;
    KelvraApiClient& client = hook.client;
    ServiceFixture fixture;
    fixture.server.on("GET", QStringLiteral("/silent"), silence());
    QElapsedTimer timer;
    timer.start();
    const auto error = failureOf(client.get(apiUrl(QStringLiteral("/silent")), std::nullopt));
    EXPECT_GE(timer.elapsed(), 15000);
    ASSERT_TRUE(as<KelvraUrlError>(error));
    EXPECT_EQ(as<KelvraUrlError>(error)->code(), KelvraUrlError::Code::timedOut);
    EXPECT_TRUE(KelvraApiClient::isTransientNetworkError(error));
    EXPECT_EQ(hook.calls, QList<bool> { false });
}

TEST(ApiClient, CancelledRequestIsNotTransientAndTellsTheHookNothing)
{
    HookRecorder hook;
    KelvraApiClient& client = hook.client;
    ServiceFixture fixture;
    fixture.server.on("GET", QStringLiteral("/silent"), silence());
    CancellationToken cancel;
    // Cancelled from another thread once the request is at the server.
    std::thread canceller([&] {
        // Waiting for the arrival makes sure that a request in flight is cancelled and not one
        // that was never sent. The wait ends after ten seconds at the latest, and the cancel
        // follows in either case.
        fixture.server.waitForRequests(1, 10s);
        cancel.cancel();
    });
    const auto error = failureOf(client.get(apiUrl(QStringLiteral("/silent")), std::nullopt, {}, cancel));
    // The thread uses the fixture and the token by reference, so it has to end before they go out
    // of scope. Destroying a std::thread that was not joined would also terminate the program.
    canceller.join();
    EXPECT_TRUE(isCancellation(error));
    EXPECT_FALSE(KelvraApiClient::isTransientNetworkError(error));
    EXPECT_TRUE(hook.calls.isEmpty());

    // Cancelling the pause between retries ends the GET as well: cancelled as the first busy
    // answer arrives, the pause that follows it never ends in a second attempt.
    fixture.server.on("GET", QStringLiteral("/busy"), FixtureResponse::json(503, "{}"));
    CancellationToken pause;
    // The lambda cancels its own copy of the token, and the request, which was given another, must
    // still stop: copies share one state. The signal comes before the pause begins, so the pause
    // finds the token already cancelled.
    const QMetaObject::Connection onAnswer = QObject::connect(&client, &KelvraApiClient::responseObserved, [pause] { pause.cancel(); });
    EXPECT_TRUE(isCancellation(failureOf(client.get(apiUrl(QStringLiteral("/busy")), std::nullopt, {}, pause))));
    // Ends the hook before the count is read, so the token is not cancelled again by this client
    // later on.
    QObject::disconnect(onAnswer);
    EXPECT_EQ(fixture.server.count(QStringLiteral("/busy")), 1);
}

TEST(ApiClient, AClientDestroyedDuringTheRetryPauseEndsItsRequestAsCancelled)
{
    ServiceFixture fixture;
    fixture.server.on("GET", QStringLiteral("/busy"), FixtureResponse::json(503, "{}"));
    // Created on the heap because deleteLater frees it; nothing else in the test may delete it.
    auto* client = new KelvraApiClient();
    // Gone in the pause after the first busy answer, as when its owner goes or the program quits.
    QObject::connect(client, &KelvraApiClient::responseObserved, client, [client] { client->deleteLater(); });
    // deleteLater acts only when control is back in the event loop, so the client is still whole
    // while it emits and is destroyed once the GET is in its pause. The waiting coroutine then has
    // to end as cancelled instead of resuming on a client that is gone, and no second attempt
    // reaches the server.
    EXPECT_TRUE(isCancellation(failureOf(client->get(apiUrl(QStringLiteral("/busy")), std::nullopt))));
    EXPECT_EQ(fixture.server.count(QStringLiteral("/busy")), 1);
}

TEST(ApiClient, RedirectsStayWithinTheOrigin)
{
    KelvraApiClient client;
    ServiceFixture fixture;
    // An origin is scheme, host and port together, so a second server on another port is a foreign
    // origin even on the same machine.
    FixtureServer elsewhere;
    elsewhere.on("GET", kServers, FixtureResponse::json(200, R"({"stolen":true})"));

    FixtureResponse away = FixtureResponse::json(302, "{}");
    away.headers.append(qMakePair(QByteArray("Location"), elsewhere.baseUrl().toString().toUtf8() + "/api/v2/servers"));
    fixture.server.on("GET", kServers, away);
    // The redirect is not followed but reported as an error with its own status, 302. Following it
    // would have sent the bearer token to the other server, which is why that server must have
    // seen no request at all.
    const auto error = as<KelvraApiException>(failureOf(client.get(apiUrl(kServers), QStringLiteral("secret"))));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->statusCode(), 302);
    EXPECT_TRUE(elsewhere.requests().isEmpty());

    // A Location without a host is resolved against the request, so it stays within the origin and
    // is followed. The token goes along, as the new path needs the same authorization.
    FixtureResponse within = FixtureResponse::json(301, "{}");
    within.headers.append(qMakePair(QByteArray("Location"), QByteArray("/api/v2/moved")));
    fixture.server.on("GET", QStringLiteral("/api/v2/old"), within);
    fixture.server.on("GET", QStringLiteral("/api/v2/moved"), FixtureResponse::json(200, R"({"moved":true})"));
    EXPECT_EQ(await(client.get(apiUrl(QStringLiteral("/api/v2/old")), QStringLiteral("secret"))),
        nlohmann::json::parse(R"({"moved":true})"));
    EXPECT_EQ(fixture.server.requests(QStringLiteral("/api/v2/moved")).at(0).header("Authorization"), "Bearer secret");
}

TEST(ApiClient, RefusesAddressesOutsideHttpsBeforeAnyRequest)
{
    HookRecorder hook;
    KelvraApiClient& client = hook.client;
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        { "https://api.example.com", true },
        { "https://api.example.com:8443/base/", true },
        { "http://127.0.0.1:9", true },
        { "http://127.1.2.3:9", true },
        { "http://localhost:9", true },
        { "http://[::1]:9", true },
        { "http://api.example.com", false },
        { "http://10.0.0.1", false },
        { "ftp://127.0.0.1", false },
        { "file:///etc/passwd", false },
    };
    for (const Case& c : cases) {
        const QUrl url(QString::fromLatin1(c.url));
        // checkServiceUrl reports a refusal by throwing, so the flag keeps its true when nothing
        // is thrown.
        bool allowed = true;
        try {
            KelvraServiceSettings::checkServiceUrl(url);
        } catch (const DomainError& error) {
            allowed = false;
            EXPECT_EQ(error.domain(), QStringLiteral("KelvraService"));
        }
        EXPECT_EQ(allowed, c.allowed) << c.url;
    }

    // The client itself refuses such an address, whoever built the URL.
    const auto error = as<DomainError>(
        failureOf(client.get(QUrl(QStringLiteral("http://api.example.com/api/v2/servers")), QStringLiteral("tok"))));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->description().contains(QStringLiteral("HTTPS")));

    // Gives the text of the refusal, or an empty one when the base address was accepted, which
    // then fails the contains checks below. The environment is read at each call, so the variable
    // can change in between.
    auto baseError = []() -> QString {
        try {
            KelvraServiceSettings::apiUrl(kServers);
        } catch (const DomainError& e) {
            return e.description();
        }
        return {};
    };
    qputenv("KELVRA_API_BASE", "http://api.example.com");
    EXPECT_TRUE(baseError().contains(QStringLiteral("HTTPS")));
    // With the variable unset, apiUrl throws and names it instead of falling back to a built-in
    // address.
    qunsetenv("KELVRA_API_BASE");
    EXPECT_TRUE(baseError().contains(QStringLiteral("KELVRA_API_BASE")));
    // Every refusal above comes before the network is used, so the hook has nothing to tell.
    EXPECT_TRUE(hook.calls.isEmpty());
}

TEST(ApiClient, BaseAddressWithAPathKeepsItAndAddsTheApiPath)
{
    // The slash that ends the base and the one that starts the path become one: "/service/" and
    // "/api/v2" give "/service/api/v2". The %2F has to stay encoded, since a plain slash would
    // turn the one segment "a/b" into two.
    qputenv("KELVRA_API_BASE", "https://api.example.com/service/");
    EXPECT_EQ(KelvraServiceSettings::apiUrl(QStringLiteral("/api/v2/account/devices/a%2Fb")).toEncoded(),
        QByteArray("https://api.example.com/service/api/v2/account/devices/a%2Fb"));
}

TEST(ApiClient, AClientWithABaseAddressOfItsOwnSendsThereAndChecksIt)
{
    ServiceFixture configured;
    FixtureServer own;
    own.on("GET", kServers, FixtureResponse::json(200, R"({"own":true})"));
    // A base address in the settings takes precedence over the environment, which points at the
    // configured server here.
    KelvraApiClient client({ .apiBase = own.baseUrl() });
    KelvraApiClient plain;

    // The URL has to come from the client's own apiUrl; the helper at the top would build the
    // address of the configured server.
    EXPECT_EQ(await(client.get(client.apiUrl(kServers), std::nullopt)), nlohmann::json::parse(R"({"own":true})"));
    EXPECT_EQ(own.count(kServers), 1);
    EXPECT_TRUE(configured.server.requests().isEmpty());
    // Without a base address of its own a client uses the environment and so agrees with the
    // helper.
    EXPECT_EQ(plain.apiUrl(kServers), apiUrl(kServers));

    // Building the client does not check the address; the refusal comes when apiUrl is called, so
    // only that call stands in the try block.
    KelvraApiClient insecure({ .apiBase = QUrl(QStringLiteral("http://api.example.com")) });
    try {
        insecure.apiUrl(kServers);
        ADD_FAILURE() << "an address without HTTPS was accepted";
    } catch (const DomainError& error) {
        EXPECT_EQ(error.domain(), QStringLiteral("KelvraService"));
    }
}

TEST(ApiClient, BodyThatCannotBeEncodedFailsBeforeAnyRequest)
{
    HookRecorder hook;
    KelvraApiClient& client = hook.client;
    ServiceFixture fixture;
    // The bytes ff fe are not valid UTF-8. The JSON library stores them without complaint and
    // objects only when the value is serialised, so the failure arises inside the post call and
    // has to come out as a KelvraJSON error with nothing sent.
    const nlohmann::json body = { { "email", std::string("\xff\xfe") } };
    const auto error = as<DomainError>(failureOf(client.post(apiUrl(QStringLiteral("/post")), body, std::nullopt)));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), QStringLiteral("KelvraJSON"));
    EXPECT_TRUE(fixture.server.requests().isEmpty());
    EXPECT_TRUE(hook.calls.isEmpty());
}

TEST(ApiClient, TokenWithALineBreakNeverReachesTheWire)
{
    KelvraApiClient client;
    ServiceFixture fixture;
    fixture.server.on("GET", kServers, FixtureResponse::json(200, "{}"));
    // CR LF ends a header line, so this token would add a second header, X-Injected, to the
    // request. The client has to refuse it with an error. An answer is scripted, so a request that
    // did go out would succeed and fail the assertion below.
    const auto error = as<DomainError>(failureOf(client.get(apiUrl(kServers), QStringLiteral("abc\r\nX-Injected: 1"))));
    ASSERT_TRUE(error);
    EXPECT_TRUE(fixture.server.requests().isEmpty());
}

TEST(ApiClient, ErrorMessageRules)
{
    // The lookup on its own, without a request. nullopt means that the body has no usable text,
    // and the caller then puts "HTTP" and the status in its place.
    EXPECT_EQ(KelvraApiClient::errorMessage(R"({"message":"m","detail":"d"})"), QStringLiteral("m"));
    EXPECT_EQ(KelvraApiClient::errorMessage(R"({"detail":"d"})"), QStringLiteral("d"));
    EXPECT_EQ(KelvraApiClient::errorMessage(R"({"message":false,"detail":"d"})"), std::nullopt);
    EXPECT_EQ(KelvraApiClient::errorMessage(R"({"detail":""})"), std::nullopt);
    EXPECT_EQ(KelvraApiClient::errorMessage("garbage"), std::nullopt);
    EXPECT_EQ(KelvraApiClient::errorMessage(""), std::nullopt);
}

TEST(ApiClient, OnlyTransportKindsOfANetworkChangeAreTransient)
{
    using C = KelvraUrlError::Code;
    // Transient means that the transport failed in a way a change of network can explain. It says
    // nothing about retries: a time-out is transient, yet a GET is not repeated after it.
    for (const C code : { C::timedOut, C::cannotConnectToHost, C::networkConnectionLost, C::notConnectedToInternet, C::cannotFindHost,
             C::dnsLookupFailed, C::secureConnectionFailed, C::cannotLoadFromNetwork }) {
        EXPECT_TRUE(KelvraApiClient::isTransientNetworkError(std::make_exception_ptr(KelvraUrlError(code, {})))) << int(code);
    }
    EXPECT_FALSE(KelvraApiClient::isTransientNetworkError(std::make_exception_ptr(KelvraUrlError(C::unknown, {}))));

    // How Qt reports the transport failures of a changed network.
    struct QtCase {
        QNetworkReply::NetworkError error;
        const char* detail;
        bool transient;
    };
    // A KelvraUrlError of code unknown is not transient, so the two rows with UnknownNetworkError
    // pass only if fromReplyError maps them to a more precise code.
    const QtCase qtCases[] = {
        { QNetworkReply::ConnectionRefusedError, "Connection refused", true },
        { QNetworkReply::RemoteHostClosedError, "Connection closed", true },
        { QNetworkReply::HostNotFoundError, "Host not found", true },
        { QNetworkReply::TimeoutError, "Socket operation timed out", true },
        { QNetworkReply::SslHandshakeFailedError, "TLS handshake failed", true },
        { QNetworkReply::TemporaryNetworkFailureError, "Network access is disabled.", true },
        // An offline machine or a lost route: Qt has no error of its own for these.
        { QNetworkReply::UnknownNetworkError, "Network unreachable", true },
        { QNetworkReply::UnknownNetworkError, "No route to host", true },
        { QNetworkReply::InsecureRedirectError, "Insecure redirect", false },
        { QNetworkReply::ProtocolUnknownError, "Protocol unknown", false },
        { QNetworkReply::OperationCanceledError, "Operation canceled", false },
    };
    for (const QtCase& c : qtCases) {
        const KelvraUrlError error = KelvraUrlError::fromReplyError(c.error, QString::fromLatin1(c.detail));
        EXPECT_EQ(KelvraApiClient::isTransientNetworkError(std::make_exception_ptr(error)), c.transient) << c.detail;
        // Qt's own text has to survive in the description whatever code was chosen, or the cause
        // would be lost to the reader.
        EXPECT_TRUE(error.description().contains(QString::fromLatin1(c.detail))) << c.detail;
    }
    EXPECT_FALSE(KelvraApiClient::isTransientNetworkError(std::make_exception_ptr(KelvraUrlError(C::tooManyRedirects, {}))));
    // A 503 is an answer, so the network is not to blame, even though a GET would try it again.
    EXPECT_FALSE(KelvraApiClient::isTransientNetworkError(std::make_exception_ptr(KelvraApiException(503, QStringLiteral("x")))));
    EXPECT_FALSE(KelvraApiClient::isTransientNetworkError(std::make_exception_ptr(CancelledError())));
    // Rethrowing a null exception_ptr is undefined behaviour, so the function has to test for it
    // before it looks inside.
    EXPECT_FALSE(KelvraApiClient::isTransientNetworkError(std::exception_ptr()));
}
