// The demo service as a new user meets it through the application's own clients: sign in
// with the printed code, the account with its devices, the regions with real handshake
// figures (also in a network namespace that has nothing but its loopback), rule sets, the
// store lookup and the check pages. Its region sg-1 is unavailable on purpose: by default
// offered without a usable link, with --silent-region behind a server that never answers.

#include "ApplicationLibrary/account/KelvraApiException.h"
#include "ApplicationLibrary/account/KelvraAuthService.h"
#include "ApplicationLibrary/account/KelvraInstallId.h"
#include "ApplicationLibrary/account/KelvraUiConfig.h"
#include "ApplicationLibrary/catalog/KelvraProfileService.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/catalog/KelvraRuleSetFileCheck.h"
#include "ApplicationLibrary/catalog/KelvraVlessToRoziRudConverter.h"
#include "ApplicationLibrary/probing/KelvraEncryptedProfileProbe.h"
#include "ApplicationLibrary/probing/KelvraProbeStatus.h"
#include "Library/core/Variant.h"
#include "tests/demo/DemoServiceProcess.h"
#include "tests/support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

// The capitals matter: codeFor() matches the printed address by case, and the session has to
// return this exact spelling.
const QString kEmail = QStringLiteral("Demo.User@example.com");
const QString kUnavailableRegion = QStringLiteral("sg-1");
const QStringList kSilentRegion { QStringLiteral("--silent-region") };

// One client for the process, as the application has; it outlives every test.
KelvraApiClient& apiClient()
{
    // Allocated once and left to the end of the process, so no destructor runs at exit after Qt's
    // own objects are gone.
    static auto* client = new KelvraApiClient();
    return *client;
}

// Signs in through both steps and returns the session. A missing code is recorded as a failure
// without stopping here, so callers check the session themselves.
AuthSession signIn(DemoServiceProcess& demo)
{
    // The address goes out with spaces before it and a newline after it, while the code is looked
    // up under the plain address. The sign-in therefore works only if the blanks are dropped on
    // the way.
    await(KelvraAuthService::requestCode(apiClient(), QStringLiteral("  ") + kEmail + QStringLiteral("\n")));
    const QString code = demo.codeFor(kEmail);
    EXPECT_EQ(code.size(), 6) << demo.output().toStdString();
    return await(KelvraAuthService::verifyCode(apiClient(), kEmail, code));
}

// Fetches a page and blocks until it is there. After ten seconds without an answer there is no
// status attribute, so the status becomes 0 and a caller's comparison fails.
QByteArray get(const QString& url, int* status)
{
    QNetworkAccessManager network;
    // Declared after the manager so that it is destroyed first. The manager is the parent of its
    // replies and would otherwise delete this one before the pointer does.
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(url))));
    waitUntil([&] { return reply->isFinished(); }, std::chrono::seconds(10));
    *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return reply->readAll();
}

// Gives each test its own folder, so no state passes between tests. Inside one test the path stays
// the same, which lets a second process continue from the state of the first.
class DemoServiceTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString statePath() const { return folder.filePath(QStringLiteral("demo-service.json")); }
};

TEST_F(DemoServiceTest, SignInWithThePrintedCodeThenAccountDevicesAndProfiles)
{
    // Held by pointer because the test ends this process halfway and starts another on the same
    // state file.
    auto demo = std::make_unique<DemoServiceProcess>(statePath(), kSilentRegion);
    ASSERT_TRUE(demo->isRunning()) << demo->output().toStdString();

    await(KelvraAuthService::requestCode(apiClient(), kEmail));
    const QString code = demo->codeFor(kEmail);
    ASSERT_EQ(code.size(), 6);
    // Picks a code that can't be right: 000000, or 111111 in the one case where the printed code
    // is 000000 itself.
    const QString wrong = code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    try {
        await(KelvraAuthService::verifyCode(apiClient(), kEmail, wrong));
        ADD_FAILURE() << "a wrong code signed in";
    } catch (const KelvraApiException& error) {
        EXPECT_EQ(error.statusCode(), 400);
        EXPECT_EQ(error.message(), QStringLiteral("The code is not correct."));
    }
    // The same code has to work after the failed attempt above, so a wrong entry must not use it
    // up.
    const AuthSession session = await(KelvraAuthService::verifyCode(apiClient(), kEmail, code));
    EXPECT_TRUE(session.isValid());
    EXPECT_EQ(session.email, kEmail);

    const KelvraAccountDetails account = await(KelvraAuthService::fetchAccount(apiClient(), session.token));
    EXPECT_EQ(account.deviceLimit, 5);
    // The size is asserted before last() is used, which needs a list that isn't empty. This
    // installation has to be the last of the three devices.
    ASSERT_EQ(account.devices.size(), 3);
    EXPECT_EQ(account.devices.last().installId, KelvraInstallId::value());
    EXPECT_EQ(account.devices.last().appVersion, KelvraInstallId::appVersion());

    const QList<KelvraServerProfile> profiles = await(KelvraProfileService::fetchVpnProfiles(apiClient(), session.token));
    ASSERT_EQ(profiles.size(), 6);
    QList<KelvraRegionItem> regions;
    for (const KelvraServerProfile& profile : profiles) {
        SCOPED_TRACE(profile.id.toStdString());
        EXPECT_TRUE(isConnectableVlessUri(profile.vlessUri)) << profile.vlessUri.toStdString();
        // The probe endpoint is the IPv6 loopback address, so measuring a region stays on this
        // computer.
        EXPECT_EQ(profile.probeHost, QStringLiteral("::1"));
        regions.append(KelvraProfileService::regionItem(profile, KelvraLanguage::en));
    }
    // Only a country that occurs more than once gets numbers: the two German regions become
    // Germany 1 and Germany 2, the other four keep their plain names.
    regions = KelvraProfileService::numberDuplicateCountries(regions);
    QStringList names;
    for (const KelvraRegionItem& region : regions) {
        names.append(region.countryName);
        EXPECT_TRUE(region.flagEmoji.has_value());
    }
    EXPECT_EQ(names, (QStringList { QStringLiteral("Germany 1"), QStringLiteral("Germany 2"), QStringLiteral("Netherlands"),
                         QStringLiteral("United States"), QStringLiteral("Japan"), QStringLiteral("Singapore") }));
    // The public list works without a session, with links of another user.
    const QList<KelvraServerProfile> publicList = await(KelvraProfileService::fetchServers(apiClient()));
    ASSERT_EQ(publicList.size(), 6);
    EXPECT_NE(publicList.first().vlessUri, profiles.first().vlessUri);

    // A restarted service keeps the session and the devices.
    demo.reset();
    // The reset above has to come first. An assignment alone would construct the new process
    // before destroying the old one, and both would then run on the same state file.
    demo = std::make_unique<DemoServiceProcess>(statePath(), kSilentRegion);
    ASSERT_TRUE(demo->isRunning());
    // The token was issued before the restart, so an answer here means the session was read back
    // from the state file.
    const KelvraAccountDetails again = await(KelvraAuthService::fetchAccount(apiClient(), session.token));
    EXPECT_EQ(again.devices.size(), 3);

    // One of the three devices is removed, and it is the first, not this installation, which is
    // the last. The session used for the next calls therefore belongs to a device that stays.
    await(KelvraAuthService::disconnectDevice(apiClient(), session.token, again.devices.first().installId));
    EXPECT_EQ(await(KelvraAuthService::fetchAccount(apiClient(), session.token)).devices.size(), 2);
    EXPECT_EQ(await(KelvraAuthService::deleteAccount(apiClient(), session.token)), 204);
    try {
        // The token was good until the deletion, so the 401 shows that the sessions went with the
        // account.
        await(KelvraAuthService::fetchAccount(apiClient(), session.token));
        ADD_FAILURE() << "a deleted account answered";
    } catch (const KelvraApiException& error) {
        EXPECT_EQ(error.statusCode(), 401);
    }
    // Only digests of session tokens are kept.
    QFile state(statePath());
    ASSERT_TRUE(state.open(QIODevice::ReadOnly));
    EXPECT_FALSE(state.readAll().contains(session.token.toUtf8()));
}

// By default the unavailable region comes with a link the application refuses and without a
// probe endpoint, so the application can neither measure nor connect it and shows it as
// unavailable at once; the others are as with a silent region.
TEST_F(DemoServiceTest, ByDefaultTheUnavailableRegionHasNoUsableLinkOrProbeEndpoint)
{
    DemoServiceProcess demo(statePath());
    ASSERT_TRUE(demo.isRunning()) << demo.output().toStdString();
    EXPECT_TRUE(demo.output().contains(QLatin1String("region sg-1 (Singapore): unavailable on purpose"))) << demo.output().toStdString();
    const QList<KelvraServerProfile> profiles = await(KelvraProfileService::fetchServers(apiClient()));
    ASSERT_EQ(profiles.size(), 6);
    for (const KelvraServerProfile& profile : profiles) {
        SCOPED_TRACE(profile.id.toStdString());
        const bool unavailable = profile.id == kUnavailableRegion;
        // The three checks turn on the same flag: sg-1 must have neither a usable link nor a probe
        // host or port, and the other five must have all of them.
        EXPECT_EQ(isConnectableVlessUri(profile.vlessUri), !unavailable) << profile.vlessUri.toStdString();
        EXPECT_EQ(profile.probeHost.has_value(), !unavailable);
        EXPECT_EQ(profile.probePort.has_value(), !unavailable);
    }
}

TEST_F(DemoServiceTest, ASilentRegionAndEveryRegionAnsweringExcludeEachOther)
{
    // Started directly because DemoServiceProcess forwards standard error to the test's own, where
    // the message couldn't be read back.
    QProcess service;
    service.start(kelvra::test::buildTreePath(QStringLiteral("demo/kelvra-demo-service")),
        { QStringLiteral("--silent-region"), QStringLiteral("--every-region-answers") });
    ASSERT_TRUE(service.waitForFinished(10'000));
    EXPECT_EQ(service.exitCode(), 64);
    EXPECT_TRUE(service.readAllStandardError().contains("exclude each other"));
}

TEST_F(DemoServiceTest, RuleSetsLookupAndCheckPages)
{
    DemoServiceProcess demo(statePath());
    ASSERT_TRUE(demo.isRunning());
    for (const KelvraDirectCountry country : { KelvraDirectCountry::cn, KelvraDirectCountry::ru, KelvraDirectCountry::ir }) {
        const QByteArray geosite = await(KelvraRoutingStore::downloadRuleSet(KelvraRoutingStore::geositeAddress(country)));
        const QByteArray geoip = await(KelvraRoutingStore::downloadRuleSet(KelvraRoutingStore::geoipAddress(country)));
        // The check reports a bad file by throwing, so a download that is not a rule set, such as
        // an error page, fails here.
        EXPECT_NO_THROW(ruleSetFileCheck(geosite));
        EXPECT_NO_THROW(ruleSetFileCheck(geoip));
    }
    int status = 0;
    const QByteArray lookup = get(demo.address() + QStringLiteral("/lookup?bundleId=com.holvrenta.kelvra&country=us"), &status);
    EXPECT_EQ(status, 200);
    const QJsonObject listing = QJsonDocument::fromJson(lookup).object().value(QLatin1String("results")).toArray().first().toObject();
    EXPECT_EQ(listing.value(QLatin1String("bundleId")).toString(), QStringLiteral("com.holvrenta.kelvra"));
    // The listing has to carry the version of this build, so the store never appears to offer a
    // newer one.
    EXPECT_EQ(listing.value(QLatin1String("version")).toString(), KelvraUiConfig::version());
    get(demo.address() + QStringLiteral("/generate_204"), &status);
    EXPECT_EQ(status, 204);
    EXPECT_TRUE(get(demo.address() + QStringLiteral("/cdn-cgi/trace"), &status).contains("ip=127.0.0.1"));
    EXPECT_EQ(status, 200);
}

// The same sign-in and region list inside a network namespace of this test that has only
// its loopback interface: nothing reaches beyond this computer, and the latency figures
// are handshakes with the demo's listeners over "lo".
TEST(DemoNamespaceTest, SignInAndMeasuredRegionsInALoopbackOnlyNamespace)
{
    // Runs this same test program again inside a new network namespace and judges it by its exit
    // code and output. The variable set below is what lets the two inner tests run instead of
    // skipping themselves.
    QProcess inner;
    inner.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KELVRA_DEMO_NAMESPACE_INSIDE"), QStringLiteral("1"));
    // The inner run must not inherit the home folder of this one.
    environment.remove(QStringLiteral("KELVRA_HOME"));
    inner.setProcessEnvironment(environment);
    // The options map the user to root and create the network namespace; root is needed there
    // because its loopback interface starts out down. The shell receives the program's path as $0
    // and the filter as $@, and exec replaces the shell with the program. The filter matches
    // Inside and InsideByDefault but not this test, so the run doesn't start itself again.
    inner.start(QStringLiteral("unshare"), { QStringLiteral("-rn"), QStringLiteral("sh"), QStringLiteral("-c"),
                                               QStringLiteral("ip link set lo up && exec \"$0\" \"$@\""), QCoreApplication::applicationFilePath(),
                                               QStringLiteral("--gtest_filter=DemoNamespaceTest.Inside*") });
    ASSERT_TRUE(inner.waitForStarted(5000));
    ASSERT_TRUE(inner.waitForFinished(150'000));
    const QString output = QString::fromUtf8(inner.readAll());
    EXPECT_EQ(inner.exitCode(), 0) << output.toStdString();
    // Skipped tests also leave the exit code at 0. The count of two passed tests shows that both
    // really ran.
    EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 2 tests"))) << output.toStdString();
}

// The demo's profiles measured by the application's own probe child, as the region manager
// does, with the regions of `demo`.
QHash<QString, KelvraProfileLatency> measuredRegions(DemoServiceProcess& demo)
{
    // Needs a running service, since both the sign-in and the profile list come from it. Failures
    // are only recorded here because ASSERT macros can't be used in a function that returns a
    // value; the callers assert the number of results.
    const AuthSession session = signIn(demo);
    EXPECT_TRUE(session.isValid());
    const QList<KelvraServerProfile> profiles = await(KelvraProfileService::fetchVpnProfiles(apiClient(), session.token));
    EXPECT_EQ(profiles.size(), 6);
    Variant::useSystemExtension = true;
    // The probe starts the application as its child, and this test program is not the application,
    // so the built one is named explicitly.
    KelvraEncryptedProfileProbe::setOwnExecutable(kelvra::test::buildTreePath(QStringLiteral("app/kelvra")));
    return await(KelvraEncryptedProfileProbe::measureProfiles(profiles, QStringLiteral("batch"), QStringLiteral("1")));
}

// In the default mode sg-1 has a link the application refuses. It has to be reported as an invalid
// profile without a figure, while the other regions get a real measurement.
TEST(DemoNamespaceTest, InsideByDefault)
{
    // Without the variable the test was started by an ordinary run, outside the namespace, where
    // its loopback-only condition doesn't hold.
    if (qEnvironmentVariable("KELVRA_DEMO_NAMESPACE_INSIDE") != QLatin1String("1")) {
        GTEST_SKIP() << "runs inside the namespace of SignInAndMeasuredRegionsInALoopbackOnlyNamespace";
    }
    QTemporaryDir folder;
    DemoServiceProcess demo(folder.filePath(QStringLiteral("demo-service.json")));
    ASSERT_TRUE(demo.isRunning()) << demo.output().toStdString();
    const auto results = measuredRegions(demo);
    ASSERT_EQ(results.size(), 6);
    for (const KelvraProfileLatency& measured : results) {
        SCOPED_TRACE(measured.profileId.toStdString());
        const KelvraLatencyResult& result = measured.result;
        if (measured.profileId == kUnavailableRegion) {
            EXPECT_EQ(textOf(result.diagnosticStatus), KelvraProbeStatus::unmeasuredInvalidProfile);
            EXPECT_FALSE(result.latencyMs.has_value());
        } else {
            EXPECT_EQ(textOf(result.diagnosticStatus), KelvraProbeStatus::authenticatedHttps);
            EXPECT_TRUE(result.latencyMs.has_value());
        }
    }
}

// The counterpart with a silent region: sg-1 has a usable link here, so it is really tried, gets
// no answer and ends as unavailable.
TEST(DemoNamespaceTest, Inside)
{
    if (qEnvironmentVariable("KELVRA_DEMO_NAMESPACE_INSIDE") != QLatin1String("1")) {
        GTEST_SKIP() << "runs inside the namespace of SignInAndMeasuredRegionsInALoopbackOnlyNamespace";
    }
    QTemporaryDir folder;
    DemoServiceProcess demo(folder.filePath(QStringLiteral("demo-service.json")), kSilentRegion);
    ASSERT_TRUE(demo.isRunning()) << demo.output().toStdString();
    const auto results = measuredRegions(demo);
    ASSERT_EQ(results.size(), 6);
    for (const KelvraProfileLatency& measured : results) {
        SCOPED_TRACE(measured.profileId.toStdString());
        const KelvraLatencyResult& result = measured.result;
        if (measured.profileId == QLatin1String("sg-1")) {
            EXPECT_EQ(result.quality, KelvraConnectionQuality::unavailable);
            EXPECT_FALSE(result.latencyMs.has_value());
        } else {
            EXPECT_EQ(textOf(result.diagnosticStatus), KelvraProbeStatus::authenticatedHttps);
            // Asserted rather than expected because the next line dereferences the value.
            ASSERT_TRUE(result.latencyMs.has_value());
            // Zero is allowed, since a handshake over loopback can take less than a millisecond.
            EXPECT_GE(*result.latencyMs, 0);
            EXPECT_EQ(result.quality, KelvraConnectionQuality::excellent);
        }
    }
}

} // namespace
} // namespace kelvra::test
