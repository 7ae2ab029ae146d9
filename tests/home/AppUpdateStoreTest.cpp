// The store-version check against the loopback fixture server with a clock the test turns:
// when a lookup is sent, which listings give a link, the cache across a restart and per
// country, and the reading rules of the answer and the cache.

#include "ApplicationLibrary/home/KelvraAppUpdateStore.h"
#include "Library/core/DomainError.h"
#include "Library/storage/UserDefaults.h"
#include "standins/FixtureServer.h"
#include "tests/support/TestSupport.h"

#include <QCoroTask>
#include <QUrlQuery>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kelvra {
namespace {

using namespace std::chrono_literals;
using Store = KelvraAppUpdateStore;
using namespace kelvra::test;

const QString kAppId = QStringLiteral("com.holvrenta.kelvra");
// The default page link below uses this host; with another value here the listings that are
// expected to give a link would give none.
const QString kPageHost = QStringLiteral("store.example");

// `extra` goes in as it is, just before the closing brace, so it has to begin with a comma, as in
// `,"minimumOsVersion":"13.0"`. Nothing is escaped, so the arguments must already be fit for a
// JSON string.
QByteArray listingJson(const QString& version, const QString& page = QStringLiteral("https://store.example/app/kelvra"),
    const QString& extra = QString())
{
    return QStringLiteral(R"({"bundleId":"%1","version":"%2","trackViewUrl":"%3"%4})").arg(kAppId, version, page, extra).toUtf8();
}

// Wraps listings as the lookup service would answer. The stated count follows the list, and the
// comma goes before every listing but the first, so an empty list still gives valid JSON.
QByteArray answer(const QList<QByteArray>& listings)
{
    QByteArray body = R"({"resultCount":)" + QByteArray::number(listings.size()) + R"(,"results":[)";
    for (qsizetype index = 0; index < listings.size(); ++index) {
        body += (index ? "," : "") + listings[index];
    }
    return body + "]}";
}

// Gives the cases a fixture server and a clock that moves only when a case moves it, so hours of
// waiting cost no time.
class AppUpdateStoreTest : public ::testing::Test {
protected:
    // The clock is read through `this` at the time of the call, so advancing `now` also moves
    // stores that already exist. The fixture must therefore outlive them, which stores local to a
    // case ensure.
    Store::Environment environment(const QString& country = QStringLiteral("de"))
    {
        return Store::Environment { .applicationId = kAppId,
            .runningVersion = QStringLiteral("1.9.3"),
            .systemVersion = QStringLiteral("12.4"),
            .country = country,
            .lookupBase = server.baseUrl(),
            .pageHost = kPageHost,
            .uptime = [this] { return now; } };
    }

    // Waits for the coroutine to finish, so the answer has been dealt with before the caller looks
    // at the link or the request count.
    void check(Store& store) { QCoro::waitFor(store.check()); }

    FixtureServer server;
    // Less than a minute, which shows that the first check is not held back by the spacing between
    // lookups.
    std::chrono::milliseconds now { 5'000 };
};

TEST_F(AppUpdateStoreTest, LookupsAreSpacedAMinuteApartAndSixHoursAfterOurListing)
{
    // Served in order: the first lookup fails and the second finds a listing, so one case covers
    // both waiting times.
    server.on("GET", QStringLiteral("/lookup"), QList { FixtureResponse::json(500, "{}"), FixtureResponse::json(200, answer({ listingJson("1.10.0") })) });
    Store store(environment());
    check(store);
    ASSERT_EQ(server.count(QStringLiteral("/lookup")), 1);
    const FixtureRequest request = server.requests(QStringLiteral("/lookup")).first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.query, QStringLiteral("bundleId=com.holvrenta.kelvra&country=de"));
    // The failed answer gives no link, and the steps below show that it costs just the one-minute
    // wait.
    EXPECT_FALSE(store.updateURL());

    now += 59s;
    check(store);
    EXPECT_EQ(server.count(QStringLiteral("/lookup")), 1) << "a second opening within a minute sends nothing";

    // Exactly 60 seconds after the first lookup, so the limit itself is already enough.
    now += 1s;
    check(store);
    EXPECT_EQ(server.count(QStringLiteral("/lookup")), 2);
    EXPECT_EQ(store.updateURL(), QUrl(QStringLiteral("https://store.example/app/kelvra")));
    EXPECT_FALSE(store.checking());

    // The six hours count from the second lookup, at 65 seconds on this clock. One second before
    // they are over nothing is sent; at 21,665 seconds the third lookup goes out.
    now += 6h - 1s;
    check(store);
    EXPECT_EQ(server.count(QStringLiteral("/lookup")), 2) << "a found listing is not looked up again for six hours";
    now += 1s;
    check(store);
    EXPECT_EQ(server.count(QStringLiteral("/lookup")), 3);
}

TEST_F(AppUpdateStoreTest, NothingIsAskedWithoutAnApplicationIdOrALookupBase)
{
    Store::Environment noId = environment();
    noId.applicationId.reset();
    Store::Environment noBase = environment();
    noBase.lookupBase.reset();
    // The wrappers let the loop bind plain references to the two settings; a braced list of the
    // values themselves would hold const copies.
    for (Store::Environment& setting : { std::ref(noId), std::ref(noBase) }) {
        Store store(setting);
        check(store);
        EXPECT_FALSE(store.checking());
    }
    EXPECT_EQ(server.count(QStringLiteral("/lookup")), 0);
}

TEST_F(AppUpdateStoreTest, OnlyAListingThatPassesEveryCheckGivesALink)
{
    struct Case {
        const char* name;
        QByteArray listing;
        bool link;
    };
    const QList<Case> cases {
        { "newer by a two-digit component", listingJson("1.10.0"), true },
        { "the running version written shorter", listingJson("1.9.3.0"), false },
        { "older", listingJson("1.9.2"), false },
        { "another scheme", listingJson("1.10.0", "http://store.example/app/kelvra"), false },
        { "another host", listingJson("1.10.0", "https://elsewhere.example/app/kelvra"), false },
        { "a host that only ends like ours", listingJson("1.10.0", "https://evilstore.example/app"), false },
        { "a user name", listingJson("1.10.0", "https://someone@store.example/app/kelvra"), false },
        { "a newer system needed", listingJson("1.10.0", "https://store.example/app/kelvra", R"(,"minimumOsVersion":"13.0")"), false },
        { "this system is enough", listingJson("1.10.0", "https://store.example/app/kelvra", R"(,"minimumOsVersion":"12.4.0")"), true },
        { "no minimum given", listingJson("1.10.0", "https://store.example/app/kelvra", R"(,"minimumOsVersion":null)"), true },
        { "another application only", QByteArray(R"({"bundleId":"com.other.app","version":"9.0","trackViewUrl":"https://store.example/x"})"), false },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        // The cached listing, the server's answer and the store are all renewed for each row.
        // Otherwise a link from the row before could be read from the cache, or its lookup could
        // hold this one back.
        UserDefaults::standard().remove(Store::cacheKey);
        server.reset();
        server.on("GET", QStringLiteral("/lookup"), FixtureResponse::json(200, answer({ item.listing })));
        Store store(environment());
        check(store);
        EXPECT_EQ(store.updateURL().has_value(), item.link);
    }

    // 1.24 against a running 1.24.0 is the same version.
    Store::Environment same = environment();
    same.runningVersion = QStringLiteral("1.24.0");
    Store store(same);
    // Judges a listing that is handed in, so neither a lookup nor the cache takes part.
    EXPECT_FALSE(store.updateURL(Store::Listing { kAppId, QStringLiteral("1.24"), QStringLiteral("https://store.example/a"), std::nullopt }));
}

TEST_F(AppUpdateStoreTest, TheLinkSurvivesARestartOnlyInTheSameCountry)
{
    server.on("GET", QStringLiteral("/lookup"), FixtureResponse::json(200, answer({ listingJson("2.0") })));
    {
        // The inner scope ends this store, so the stores made later can know the link only through
        // the cache.
        Store store(environment());
        check(store);
        ASSERT_TRUE(store.updateURL());
    }
    const std::optional<QString> cached = UserDefaults::standard().string(Store::cacheKey);
    ASSERT_TRUE(cached);
    // The country is stored beside the listing, which is what lets a store for another country
    // turn it down.
    EXPECT_EQ(nlohmann::json::parse(cached->toStdString())["country"], "de");

    Store restarted(environment());
    EXPECT_EQ(restarted.updateURL(), QUrl(QStringLiteral("https://store.example/app/kelvra"))) << "known before any lookup";

    // Reads the same cached text as the store before; only the country differs.
    Store france(environment(QStringLiteral("fr")));
    EXPECT_FALSE(france.updateURL()) << "a listing of another store country is not offered";
    EXPECT_EQ(UserDefaults::standard().string(Store::cacheKey), cached) << "and the cache is left as it was";

    // The cached listing is judged against the version that runs now, not the one that ran when it
    // was stored: 2.0 is not newer than 2.0.
    Store::Environment updated = environment();
    updated.runningVersion = QStringLiteral("2.0");
    Store afterUpdate(updated);
    EXPECT_FALSE(afterUpdate.updateURL()) << "once this build is the store's version the link is gone";

    UserDefaults::standard().set(Store::cacheKey, QStringLiteral("{not json"));
    Store unreadable(environment());
    EXPECT_FALSE(unreadable.updateURL());
    // Reading a cache that cannot be parsed gives no link and leaves the text in place, neither
    // removed nor rewritten.
    EXPECT_EQ(UserDefaults::standard().string(Store::cacheKey), QStringLiteral("{not json"));
}

TEST_F(AppUpdateStoreTest, AnswersThatChangeNothing)
{
    // The last row has a body that would give a link with status 200, so it shows that the status
    // decides before the body is used.
    const QList<std::pair<const char*, FixtureResponse>> answers {
        { "empty results", FixtureResponse::json(200, R"({"results":[]})") },
        { "no results", FixtureResponse::json(200, R"({"resultCount":0})") },
        { "not JSON", FixtureResponse::text(200, "<html>") },
        { "not found", FixtureResponse::json(404, answer({ listingJson("3.0") })) },
    };
    for (const auto& [name, response] : answers) {
        SCOPED_TRACE(name);
        UserDefaults::standard().remove(Store::cacheKey);
        server.reset();
        server.on("GET", QStringLiteral("/lookup"), response);
        Store store(environment());
        check(store);
        EXPECT_FALSE(store.updateURL());
        // An answer without a usable listing writes no cache entry, so there is nothing for a
        // later start to misread.
        EXPECT_FALSE(UserDefaults::standard().contains(Store::cacheKey));
        // After these answers the short wait of a minute applies, not the six hours that follow a
        // found listing.
        now += 60s;
        check(store);
        EXPECT_EQ(server.count(QStringLiteral("/lookup")), 2) << "the next attempt is allowed a minute later";
    }
}

// Reads and writes the records directly, so it needs neither the server nor the clock of the
// fixture.
TEST(AppUpdateRecords, ReadingRules)
{
    struct Case {
        const char* name;
        const char* json;
        bool reads;
        // Used only where reading succeeds, so the failing rows leave it out.
        qsizetype listings = 0;
    };
    // Known keys are read strictly and by exact case, and unknown ones are passed over. An empty
    // list is valid while a missing one is not, and one listing without its page link makes the
    // whole answer unreadable. For the minimum system a number fails, whereas null is accepted, as
    // the check after the loop shows.
    const QList<Case> cases {
        { "empty results", R"({"results":[]})", true, 0 },
        { "missing results", R"({"resultCount":1})", false },
        { "results not an array", R"({"results":{}})", false },
        { "other keys ignored", R"({"resultCount":1,"results":[{"bundleId":"a","version":"1","trackViewUrl":"https://x/","artistName":"k"}]})", true, 1 },
        { "one bad listing fails all", R"({"results":[{"bundleId":"a","version":"1","trackViewUrl":"https://x/"},{"bundleId":"b","version":"1"}]})", false },
        { "a number for version", R"({"results":[{"bundleId":"a","version":1,"trackViewUrl":"https://x/"}]})", false },
        { "a null required key", R"({"results":[{"bundleId":null,"version":"1","trackViewUrl":"https://x/"}]})", false },
        { "a key in another case", R"({"results":[{"BundleId":"a","version":"1","trackViewUrl":"https://x/"}]})", false },
        { "minimumOsVersion a number", R"({"results":[{"bundleId":"a","version":"1","trackViewUrl":"https://x/","minimumOsVersion":12}]})", false },
        { "not an object", R"([])", false },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        // The rows are well-formed JSON and are parsed outside the expectation below, so the error
        // it waits for can come only from reading the record.
        const nlohmann::json json = nlohmann::json::parse(item.json);
        if (item.reads) {
            EXPECT_EQ(Store::Response::fromJson(json).results.size(), item.listings);
        } else {
            EXPECT_THROW(Store::Response::fromJson(json), DomainError);
        }
    }

    const Store::Listing withoutMinimum = Store::Listing::fromJson(
        nlohmann::json::parse(R"({"bundleId":"a","version":"1","trackViewUrl":"https://x/","minimumOsVersion":null})"));
    EXPECT_FALSE(withoutMinimum.minimumOsVersion);
    EXPECT_FALSE(withoutMinimum.toJson().contains("minimumOsVersion")) << "written without the key, never as null";

    // The optional minimum is filled as well, so losing any field on the way out or back would
    // break the equality.
    const Store::Cached cached { QStringLiteral("jp"), { QStringLiteral("a"), QStringLiteral("2"), QStringLiteral("https://x/"), QStringLiteral("13") } };
    EXPECT_EQ(Store::Cached::fromJson(cached.toJson()), cached);
    // A country without its listing is an error, not an empty record.
    EXPECT_THROW(Store::Cached::fromJson(nlohmann::json::parse(R"({"country":"jp"})")), DomainError);
}

} // namespace
} // namespace kelvra
