// The account endpoints against the fixture server.

#include "tests/account/AccountTestSupport.h"

#include "ApplicationLibrary/account/KelvraApiException.h"
#include "ApplicationLibrary/account/KelvraAuthService.h"
#include "ApplicationLibrary/account/KelvraInstallId.h"

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;

TEST(AuthService, SignInRequestsCarryTheTrimmedAddressAndTheIdentity)
{
    ServiceFixture fixture;
    fixture.server.on("POST", kRequestCodePath, FixtureResponse::json(200, R"({"sent":true})"));
    fixture.server.on("POST", kVerifyCodePath, FixtureResponse::json(200, R"({"token":"tok","email":"Ann@Example.COM"})"));
    await(KelvraAuthService::requestCode(fixture.client, QStringLiteral("  Ann@Example.COM\n")));
    const AuthSession session = await(KelvraAuthService::verifyCode(fixture.client, QStringLiteral("\tAnn@Example.COM "), QStringLiteral(" 123456\n")));
    // The token is accepted under the name "token" when "session_token" is absent. The answer
    // holds nothing beyond token and email, so the third field stays nullopt.
    EXPECT_EQ(session, (AuthSession { "tok", "Ann@Example.COM", std::nullopt }));

    // The whole body is compared, so an additional field would fail the test just as a missing one
    // does.
    const nlohmann::json identity = {
        { "email", "Ann@Example.COM" },
        { "install_id", KelvraInstallId::value().toStdString() },
        { "device_key", KelvraInstallId::deviceKey().toStdString() },
        { "device_name", KelvraInstallId::deviceName().toStdString() },
        { "app_version", KelvraInstallId::appVersion().toStdString() },
    };
    const FixtureRequest request = fixture.server.requests(kRequestCodePath).at(0);
    EXPECT_EQ(jsonBody(request), identity);
    EXPECT_FALSE(request.hasHeader("Authorization"));
    nlohmann::json withCode = identity;
    // Verifying repeats the identity of the first request and adds the code, trimmed like the
    // address: " 123456\n" is sent as "123456".
    withCode["code"] = "123456";
    const FixtureRequest verify = fixture.server.requests(kVerifyCodePath).at(0);
    EXPECT_EQ(jsonBody(verify), withCode);
    EXPECT_FALSE(verify.hasHeader("Authorization"));
}

TEST(AuthService, VerifyNeedsAUsableSession)
{
    ServiceFixture fixture;
    // Three successful answers without a usable session: one that expired long ago, one whose
    // empty session_token is not replaced by the token beside it, and one with neither name.
    const QByteArray answers[] = {
        R"({"session_token":"tok","expires_at":"2001-01-01T00:00:00Z"})",
        R"({"session_token":"","token":"ignored"})",
        R"({"ok":true})",
    };
    for (const QByteArray& answer : answers) {
        fixture.server.on("POST", kVerifyCodePath, FixtureResponse::json(200, answer));
        const auto error = as<KelvraApiException>(failureOf(KelvraAuthService::verifyCode(fixture.client, QStringLiteral("a@b.io"), QStringLiteral("1"))));
        ASSERT_TRUE(error) << answer.toStdString();
        // The server said 200, so there is no HTTP failure to report. Status 0 marks an error
        // raised on this side.
        EXPECT_EQ(error->statusCode(), 0);
        EXPECT_EQ(error->message(), QStringLiteral("Invalid session token"));
    }
    // A refusal by the service keeps its own status and message and is not covered by the general
    // "Invalid session token".
    fixture.server.on("POST", kVerifyCodePath, FixtureResponse::json(400, R"({"message":"Invalid or expired code"})"));
    const auto wrong = as<KelvraApiException>(failureOf(KelvraAuthService::verifyCode(fixture.client, QStringLiteral("a@b.io"), QStringLiteral("1"))));
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->statusCode(), 400);
    EXPECT_EQ(wrong->message(), QStringLiteral("Invalid or expired code"));
}

TEST(AuthService, FetchAccountSendsTheTokenAndReadsTheDetails)
{
    ServiceFixture fixture;
    // The first answer is a 503, so the details arrive only through the client's retry of a GET,
    // and the call takes at least the first pause of 350 ms.
    fixture.server.on("GET", kAccountPath,
        { FixtureResponse::json(503, "{}"),
            FixtureResponse::json(200, R"({"email":"a@b.io","device_limit":2,"devices":[{"install_id":"X","device_name":"Debian"}]})") });
    const KelvraAccountDetails details = await(KelvraAuthService::fetchAccount(fixture.client, QStringLiteral("tok")));
    EXPECT_EQ(details.deviceLimit, 2);
    ASSERT_EQ(details.devices.size(), 1);
    EXPECT_EQ(details.devices[0].deviceName, QStringLiteral("Debian"));
    // The answer holds no token, and the one that was sent is not copied into the result.
    EXPECT_EQ(details.session.token, QString());
    EXPECT_EQ(fixture.server.count(kAccountPath), 2);
    // Index 1 is the second attempt, so this shows that the retry carries the token as well.
    EXPECT_EQ(fixture.server.requests(kAccountPath).at(1).header("Authorization"), "Bearer tok");
}

TEST(AuthService, DeviceIdIsExactlyOnePathSegment)
{
    ServiceFixture fixture;
    struct Case {
        QString id;
        QString rawPath;
    };
    // What would end or split a path segment is percent-encoded: slash, question mark, hash and
    // the percent sign itself. "../../account/delete" therefore remains one odd device id and
    // cannot climb to the path that deletes the account. Colon and at sign are allowed in a
    // segment and stay, a blank becomes %20, and é is the two UTF-8 bytes C3 A9.
    const Case cases[] = {
        { QStringLiteral("ABC-123"), QStringLiteral("/api/v2/account/devices/ABC-123") },
        { QStringLiteral("my device"), QStringLiteral("/api/v2/account/devices/my%20device") },
        { QStringLiteral("../../account/delete"), QStringLiteral("/api/v2/account/devices/..%2F..%2Faccount%2Fdelete") },
        { QStringLiteral("a?b#c%d"), QStringLiteral("/api/v2/account/devices/a%3Fb%23c%25d") },
        { QStringLiteral("x:y@z"), QStringLiteral("/api/v2/account/devices/x:y@z") },
        { QString::fromUtf8("é"), QStringLiteral("/api/v2/account/devices/%C3%A9") },
    };
    for (const Case& c : cases) {
        // Forgets the requests of the case before, so that the size of 1 and index 0 below refer
        // to this id alone.
        fixture.server.reset();
        // Answers any path with 204, so a wrongly encoded id still completes and shows up in the
        // rawPath comparison.
        fixture.server.setHandler([](const FixtureRequest&) { return std::optional(FixtureResponse::json(204, "")); });
        await(KelvraAuthService::disconnectDevice(fixture.client, QStringLiteral("tok"), c.id));
        const auto requests = fixture.server.requests();
        ASSERT_EQ(requests.size(), 1) << c.id.toStdString();
        EXPECT_EQ(requests[0].method, "DELETE");
        EXPECT_EQ(requests[0].rawPath, c.rawPath);
        EXPECT_EQ(requests[0].header("Authorization"), "Bearer tok");
    }

    fixture.server.reset();
    // Encoding cannot help here, since dots are plain characters in a URL. Resolving
    // "/account/devices/.." would give "/account/", and an empty id would name no device at all,
    // so these are refused with status 0 before a request is made.
    for (const QString& id : { QStringLiteral("."), QStringLiteral(".."), QString() }) {
        const auto error = as<KelvraApiException>(failureOf(KelvraAuthService::disconnectDevice(fixture.client, QStringLiteral("tok"), id)));
        ASSERT_TRUE(error) << id.toStdString();
        EXPECT_EQ(error->statusCode(), 0);
    }
    EXPECT_TRUE(fixture.server.requests().isEmpty());
}

TEST(AuthService, DeletionsAcceptOnly200And204)
{
    ServiceFixture fixture;
    const QString device = QStringLiteral("/api/v2/account/devices/D");
    for (const int status : { 200, 204 }) {
        fixture.server.on("DELETE", device, FixtureResponse::json(status, ""));
        fixture.server.on("DELETE", kDeleteAccountPath, FixtureResponse::json(status, ""));
        await(KelvraAuthService::disconnectDevice(fixture.client, QStringLiteral("tok"), QStringLiteral("D")));
        EXPECT_EQ(await(KelvraAuthService::deleteAccount(fixture.client, QStringLiteral("tok"))), status);
    }
    // 202 says that the request was accepted, not that the deletion has been done. Reporting
    // success would be premature, so both calls turn it into an error that keeps the status.
    fixture.server.on("DELETE", device, FixtureResponse::json(202, ""));
    fixture.server.on("DELETE", kDeleteAccountPath, FixtureResponse::json(202, ""));
    // Both deletions run to their end while the list is built, before the first pass of the loop.
    for (auto error : { failureOf(KelvraAuthService::disconnectDevice(fixture.client, QStringLiteral("tok"), QStringLiteral("D"))),
             failureOf(KelvraAuthService::deleteAccount(fixture.client, QStringLiteral("tok"))) }) {
        const auto apiError = as<KelvraApiException>(error);
        ASSERT_TRUE(apiError);
        EXPECT_EQ(apiError->statusCode(), 202);
        EXPECT_EQ(apiError->message(), QStringLiteral("Unexpected delete status HTTP 202"));
    }
    // A failed status follows the client's usual message rule: there is no message field, so the
    // text of detail is used.
    fixture.server.on("DELETE", device, FixtureResponse::json(404, R"({"detail":"Unknown device"})"));
    const auto missing = as<KelvraApiException>(failureOf(KelvraAuthService::disconnectDevice(fixture.client, QStringLiteral("tok"), QStringLiteral("D"))));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->statusCode(), 404);
    EXPECT_EQ(missing->message(), QStringLiteral("Unknown device"));
}
