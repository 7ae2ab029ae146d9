// The devices screen against the fixture server: the counts, the order and texts of the
// rows, this installation's row, disconnection with its confirmation, refreshes that
// overlap, a session that runs out, the labels in their four languages, and the pictures.

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/account/KelvraInstallId.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraConfirmDialog.h"
#include "ApplicationLibrary/foundation/KelvraLoadingButton.h"
#include "ApplicationLibrary/foundation/KelvraTextButton.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/screens/KelvraDeviceLabels.h"
#include "ApplicationLibrary/screens/KelvraDevicesView.h"
#include "ApplicationLibrary/screens/KelvraDevicesViewModel.h"
#include "ApplicationLibrary/screens/KelvraOutlinedPanel.h"
#include "ApplicationLibrary/screens/KelvraToastText.h"
#include "tests/account/AccountTestSupport.h"
#include "tests/foundation/RenderSupport.h"
#include "tests/screens/AccountScreensSupport.h"
#include "tests/screens/ScreensTestSupport.h"

#include <QTest>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <memory>

namespace kelvra {
namespace {

using namespace std::chrono_literals;
using test::child;

// The trailing slash lets a test append an install id, so the same prefix serves both the DELETE
// route a test sets up and the count of requests made to it.
const QString devicesPath = QStringLiteral("/api/v2/account/devices/");

// One installation as the fixture service lists it, kept as plain strings so that a test can also
// describe entries with parts left empty.
struct DeviceEntry {
    QString id;
    QString name;
    QString version;
    QString lastSeen; // ISO 8601, empty: never seen
};

// Builds the JSON body of the account reply. An empty name or version is still sent as an empty
// string, whereas an empty lastSeen leaves the key out altogether, which is how a device never
// seen reaches the client.
QByteArray account(const QList<DeviceEntry>& devices, int limit)
{
    nlohmann::json list = nlohmann::json::array();
    for (const DeviceEntry& device : devices) {
        nlohmann::json item {{"install_id", device.id.toStdString()}, {"device_name", device.name.toStdString()},
                             {"app_version", device.version.toStdString()}};
        if (!device.lastSeen.isEmpty()) {
            item["last_seen_at"] = device.lastSeen.toStdString();
        }
        list.push_back(item);
    }
    return QByteArray::fromStdString(
        nlohmann::json {{"email", "ann@example.com"}, {"device_limit", limit}, {"devices", list}}.dump());
}

// Five installations: this one, two seen, one never seen and one with neither name nor data.
QList<DeviceEntry> fiveDevices()
{
    // The order differs on purpose from the one the screen must show: by date PHONE (6 March)
    // precedes OTHER-LAPTOP (5 March), and this installation, seen on 1 March, goes ahead of both.
    // The position of PHONE at index 2 matters too, because the disconnection test removes that
    // entry by index.
    return {
        {QStringLiteral("OTHER-LAPTOP"), QStringLiteral("Work laptop"), QStringLiteral("1.24.0+429"), QStringLiteral("2025-03-05T11:07:00Z")},
        {KelvraInstallId::value(), QStringLiteral("Debian GNU/Linux 12 (bookworm)"), QStringLiteral("1.24.0+429"), QStringLiteral("2025-03-01T08:00:00Z")},
        {QStringLiteral("PHONE"), QStringLiteral("Phone <b>&amp;</b>"), QString(), QStringLiteral("2025-03-06T09:30:00Z")},
        {QStringLiteral("TABLET"), QStringLiteral("Tablet"), QStringLiteral("1.20.1+400"), QString()},
        {QStringLiteral("0123456789ABCDEF-NONAME"), QString(), QString(), QString()},
    };
}

// The devices screen over a signed-in account that the service lists as `devices`.
struct Devices {
    // Stores the session and the account reply first and restores the account afterwards, so that
    // the restored account already finds both. With the default limit of 3, the five devices of
    // fiveDevices() exceed what the account allows.
    explicit Devices(const QList<DeviceEntry>& devices, int limit = 3, std::optional<QDateTime> expiresAt = std::nullopt)
    {
        test::storeSignedInSession(fixture.server, account(devices, limit), expiresAt);
        fixture.restoredAccount();
    }

    // Builds a new view over the same account and server, replacing the one before, so a single
    // Devices can be opened in several languages in turn. Pass show = false to look at the first
    // load while it runs: with true, settle() has already waited for its end.
    void open(KelvraLanguage language = KelvraLanguage::en, bool show = true)
    {
        view = std::make_unique<KelvraDevicesView>(test::stringsFor(language), language, fixture.account(),
                                                   [this] { ++backs; }, [this] { ++signIns; }, nullptr, clock.scheduler());
        // The size and the off-screen attribute are set before show(), so the first layout already
        // has the main window's size and no window appears on the desktop.
        view->resize(test::mainWindowSize);
        view->setAttribute(Qt::WA_DontShowOnScreen);
        if (show) {
            view->show();
            settle();
        }
    }

    // Waits for the load in progress and then lets queued events run, so that rows and labels
    // match the model before a test reads them. A model that is not loading meets the condition as
    // it is, so start the load before calling this.
    void settle() const
    {
        EXPECT_TRUE(test::waitUntil([this] { return !view->model()->loading(); }, 10s));
        QApplication::processEvents();
    }

    // Changes only the reply to later requests. The open screen keeps its content until something
    // loads the devices again.
    void serve(const QList<DeviceEntry>& devices, int limit)
    {
        fixture.server.on("GET", test::kAccountPath, test::FixtureResponse::json(200, account(devices, limit)));
    }

    // Returns the three numbers as shown, in the order occupied, available, limit. Five devices
    // with a limit of 3 read as 3, 0, 3.
    QStringList counts() const
    {
        QStringList numbers;
        for (const char* name : {"occupied", "available", "limit"}) {
            numbers.append(child<KelvraTextLabel>(*view, QStringLiteral("kelvra.devices.count.") + QLatin1String(name))->text());
        }
        return numbers;
    }

    // Collects the row panels that are visible and puts them in their order on the screen.
    // findChildren() follows the object tree, which need not match the layout, hence the sort by
    // y(); this compares positions within the parent, so the rows have to share one.
    QList<KelvraOutlinedPanel*> rows() const
    {
        QList<KelvraOutlinedPanel*> shown;
        for (KelvraOutlinedPanel* row : view->findChildren<KelvraOutlinedPanel*>(QStringLiteral("kelvra.devices.row"))) {
            if (test::visibleIn(row, *view)) {
                shown.append(row);
            }
        }
        std::sort(shown.begin(), shown.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        return shown;
    }

    // Reads the ids from the rows' dynamic property "installId", from top to bottom, so a test can
    // compare the whole order at once.
    QStringList rowIds() const
    {
        QStringList ids;
        for (const QWidget* row : rows()) {
            ids.append(row->property("installId").toString());
        }
        return ids;
    }

    // Finds a visible row by its install id. A missing row is recorded as a failure, but the test
    // runs on with a null pointer, and the callers dereference the result at once, so ask only for
    // ids that must be on the screen.
    QWidget* row(const QString& installId) const
    {
        for (QWidget* candidate : rows()) {
            if (candidate->property("installId").toString() == installId) {
                return candidate;
            }
        }
        ADD_FAILURE() << "no row for " << installId.toStdString();
        return nullptr;
    }

    // False both for a widget that is hidden and for one that does not exist, so the tests do not
    // depend on whether the screen hides a part or removes it.
    bool shown(const QString& name) const
    {
        QWidget* widget = view->findChild<QWidget*>(name);
        return widget && test::visibleIn(widget, *view);
    }

    // Members are destroyed in reverse order, so the view goes before the clock and the fixture
    // whose scheduler and account it was given. Keep it declared after them.
    test::AccountFixture fixture;
    test::ManualClock clock;
    std::unique_ptr<KelvraDevicesView> view;
    // Counted by the callbacks given to the view in open(); they add up over all views a test
    // opens.
    int backs = 0;
    int signIns = 0;
};

// The id doubles as the name and the version stays empty, since the sorting tests look only at the
// id and the time.
KelvraAccountDevice device(const QString& id, std::optional<QDateTime> lastSeen)
{
    return {id, id, QString(), lastSeen};
}

// Reduces devices to their ids, so that a wrong order is reported as two short lists.
QStringList ids(const QList<KelvraAccountDevice>& devices)
{
    QStringList result;
    for (const KelvraAccountDevice& entry : devices) {
        result.append(entry.installId);
    }
    return result;
}

// Five devices are listed against a limit of 3: the occupied count stops at 3 and the available
// count at 0 instead of going to -2, while all five rows stay visible.
TEST(KelvraDevicesViewTest, TheCountsCompareTheListWithTheLimit)
{
    Devices screen(fiveDevices(), 3);
    screen.open();
    EXPECT_EQ(screen.counts(), (QStringList {QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("3")}));
    EXPECT_EQ(screen.rows().size(), 5);
    EXPECT_FALSE(screen.shown(QStringLiteral("kelvra.devices.empty")));

    // With no devices and a limit of 4 the counts become 0, 4, 4. The new limit has to come from
    // the reloaded account, as the screen was opened with 3.
    screen.serve({}, 4);
    test::await(screen.view->model()->loadDevices());
    EXPECT_EQ(screen.counts(), (QStringList {QStringLiteral("0"), QStringLiteral("4"), QStringLiteral("4")}));
    EXPECT_TRUE(screen.rows().isEmpty());
    EXPECT_TRUE(screen.shown(QStringLiteral("kelvra.devices.empty")));
    EXPECT_EQ(child<KelvraTextLabel>(*screen.view, QStringLiteral("kelvra.devices.empty"))->text(),
              QStringLiteral("No connected devices yet"));
    // The sentence names the account's own limit.
    EXPECT_EQ(child<KelvraTextLabel>(*screen.view, QStringLiteral("kelvra.devices.description"))->text(),
              QStringLiteral("You can use the service on up to 4 devices at the same time."));
}

// B was seen longest ago of the three devices with a time, yet leads because it is the current
// one. D (now) and A (yesterday) follow by time, and C, never seen, comes last.
TEST(KelvraDevicesViewTest, ThisInstallationComesFirstThenTheMostRecentlySeen)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString current = QStringLiteral("B");
    const QList<KelvraAccountDevice> listed {
        device(QStringLiteral("A"), now.addDays(-1)), device(current, now.addDays(-7)), device(QStringLiteral("C"), std::nullopt),
        device(QStringLiteral("D"), now),
    };
    EXPECT_EQ(ids(KelvraDevicesViewModel::sortedDevices(listed, current)),
              (QStringList {QStringLiteral("B"), QStringLiteral("D"), QStringLiteral("A"), QStringLiteral("C")}));

    // Ties, and devices never seen, keep the service's order.
    const QList<KelvraAccountDevice> ties {
        device(QStringLiteral("N1"), std::nullopt), device(QStringLiteral("T1"), now), device(QStringLiteral("N2"), std::nullopt),
        device(QStringLiteral("T2"), now), device(QStringLiteral("T3"), now),
    };
    // The current id is not in this list, so no device is moved to the front. The three equal
    // times keep T1, T2, T3 and the two missing ones N1, N2, which needs a stable sort.
    EXPECT_EQ(ids(KelvraDevicesViewModel::sortedDevices(ties, current)),
              (QStringList {QStringLiteral("T1"), QStringLiteral("T2"), QStringLiteral("T3"), QStringLiteral("N1"), QStringLiteral("N2")}));
}

TEST(KelvraDevicesViewTest, RowTextsAndDatesInEachLabelLanguage)
{
    // Local time, because the line shows the local hour: the expected 14:07 then holds in whatever
    // time zone the tests run.
    const QDateTime moment(QDate(2025, 3, 5), QTime(14, 7), Qt::LocalTime);
    const KelvraAccountDevice both {QStringLiteral("ID"), QStringLiteral("Laptop"), QStringLiteral("1.24.0"), moment};
    struct Case {
        KelvraLanguage language;
        QString details;
    };
    // Russian has its own date pattern, with the day first. Traditional Chinese shares the
    // simplified texts, and German and Arabic, which have no labels of their own, get the English
    // line.
    const Case cases[] = {
        {KelvraLanguage::en, QString::fromUtf8("Version 1.24.0 · Last active: 2025-03-05 14:07")},
        {KelvraLanguage::ru, QString::fromUtf8("Версия 1.24.0 · Активность: 05.03.2025 14:07")},
        {KelvraLanguage::ja, QString::fromUtf8("バージョン 1.24.0 · 最終利用: 2025-03-05 14:07")},
        {KelvraLanguage::zh, QString::fromUtf8("版本 1.24.0 · 最近活动: 2025-03-05 14:07")},
        {KelvraLanguage::zhHant, QString::fromUtf8("版本 1.24.0 · 最近活动: 2025-03-05 14:07")},
        {KelvraLanguage::de, QString::fromUtf8("Version 1.24.0 · Last active: 2025-03-05 14:07")},
        {KelvraLanguage::ar, QString::fromUtf8("Version 1.24.0 · Last active: 2025-03-05 14:07")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language.rawValue().toStdString());
        EXPECT_EQ(KelvraDevicesViewModel::detailsLine(both, c.language), c.details);
    }
    // Either part alone, or no line at all; a device without a name shows its id's start.
    EXPECT_EQ(KelvraDevicesViewModel::detailsLine({QStringLiteral("ID"), {}, QStringLiteral("2.0"), std::nullopt}, KelvraLanguage::en),
              QStringLiteral("Version 2.0"));
    EXPECT_EQ(KelvraDevicesViewModel::detailsLine({QStringLiteral("ID"), {}, {}, moment}, KelvraLanguage::ru),
              QString::fromUtf8("Активность: 05.03.2025 14:07"));
    // With neither a version nor a time the result is an empty string, without a stray separator;
    // such a device gets no details line in its row.
    EXPECT_EQ(KelvraDevicesViewModel::detailsLine({QStringLiteral("ID"), {}, {}, std::nullopt}, KelvraLanguage::en), QString());
    // The title falls back to the first 12 characters of the id, so the last four of these 16 are
    // cut off.
    EXPECT_EQ(KelvraDevicesViewModel::rowTitle({QStringLiteral("0123456789ABCDEF"), {}, {}, std::nullopt}),
              QStringLiteral("0123456789AB"));
    EXPECT_EQ(KelvraDevicesViewModel::rowTitle({QStringLiteral("0123"), QStringLiteral("Desk"), {}, std::nullopt}), QStringLiteral("Desk"));
}

TEST(KelvraDevicesViewTest, TheDescriptionNamesTheRealLimitInFourLanguages)
{
    struct Case {
        KelvraLanguage language;
        qint64 limit;
        QString text;
    };
    // The Russian cases cover the plural rule: 1 and 21 take the singular form, but 11 takes the
    // plural although it also ends in 1. English changes its noun only between 1 and the larger
    // numbers, and Filipino falls back to English.
    const Case cases[] = {
        {KelvraLanguage::en, 1, QStringLiteral("You can use the service on up to 1 device at the same time.")},
        {KelvraLanguage::en, 5, QStringLiteral("You can use the service on up to 5 devices at the same time.")},
        {KelvraLanguage::ru, 1, QString::fromUtf8("Одновременно можно использовать до 1 устройства.")},
        {KelvraLanguage::ru, 3, QString::fromUtf8("Одновременно можно использовать до 3 устройств.")},
        {KelvraLanguage::ru, 11, QString::fromUtf8("Одновременно можно использовать до 11 устройств.")},
        {KelvraLanguage::ru, 21, QString::fromUtf8("Одновременно можно использовать до 21 устройства.")},
        {KelvraLanguage::zh, 5, QString::fromUtf8("最多可在 5 台设备上同时使用本服务。")},
        {KelvraLanguage::zhHant, 5, QString::fromUtf8("最多可在 5 台设备上同时使用本服务。")},
        {KelvraLanguage::ja, 5, QString::fromUtf8("最大5台の端末で同時にサービスを利用できます。")},
        {KelvraLanguage::fil, 2, QStringLiteral("You can use the service on up to 2 devices at the same time.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language.rawValue().toStdString() + " " + std::to_string(c.limit));
        EXPECT_EQ(KelvraDeviceLabels(c.language, c.limit).description, c.text);
    }
    EXPECT_EQ(KelvraDeviceLabels(KelvraLanguage::de).title, QStringLiteral("Devices"));
    // Compares the whole label sets, so a text that differs between the two Chinese variants fails
    // here.
    EXPECT_EQ(KelvraDeviceLabels(KelvraLanguage::zhHant), KelvraDeviceLabels(KelvraLanguage::zh));
}

// Checks the rows built from the service's list: their order, then what sets this installation's
// row apart from the others.
TEST(KelvraDevicesViewTest, ThisInstallationsRowIsMarkedAndCannotBeDisconnected)
{
    Devices screen(fiveDevices(), 3);
    screen.open();
    const QString current = KelvraInstallId::value();
    // The last two were never seen and therefore keep the order in which the service listed them.
    EXPECT_EQ(screen.rowIds(), (QStringList {current, QStringLiteral("PHONE"), QStringLiteral("OTHER-LAPTOP"),
                                             QStringLiteral("TABLET"), QStringLiteral("0123456789ABCDEF-NONAME")}));
    for (KelvraOutlinedPanel* row : screen.rows()) {
        const bool isCurrent = row->property("installId").toString() == current;
        SCOPED_TRACE(row->property("installId").toString().toStdString());
        EXPECT_EQ(row->look().outline, isCurrent ? KelvraColors::accent() : KelvraColors::textMuted());
        // Looks for the children themselves, not their visibility: the current row must be built
        // without a disconnect button, and the other rows without the mark of the current one.
        EXPECT_EQ(row->findChild<QWidget*>(QStringLiteral("kelvra.devices.row.current")) != nullptr, isCurrent);
        EXPECT_EQ(row->findChild<QWidget*>(QStringLiteral("kelvra.devices.row.disconnect")) != nullptr, !isCurrent);
    }
    // Names are shown as the text they are; a device without any data has a single line.
    QWidget* phone = screen.row(QStringLiteral("PHONE"));
    EXPECT_EQ(child<KelvraTextLabel>(*phone, QStringLiteral("kelvra.devices.row.title"))->text(), QStringLiteral("Phone <b>&amp;</b>"));
    QWidget* nameless = screen.row(QStringLiteral("0123456789ABCDEF-NONAME"));
    EXPECT_EQ(child<KelvraTextLabel>(*nameless, QStringLiteral("kelvra.devices.row.title"))->text(), QStringLiteral("0123456789AB"));
    // The line must not exist at all; an empty label would not do, as the title is then meant to
    // be the only line.
    EXPECT_EQ(nameless->findChild<QWidget*>(QStringLiteral("kelvra.devices.row.details")), nullptr);
}

// Goes through the dialog twice for the same device, first cancelling, then confirming against a
// slow server, so the second pass also shows that cancelling left the screen usable.
TEST(KelvraDevicesViewTest, CancellingLeavesNoTraceAndConfirmingClosesBeforeTheAnswer)
{
    Devices screen(fiveDevices(), 3);
    screen.open();
    auto& server = screen.fixture.server;
    QWidget* phone = screen.row(QStringLiteral("PHONE"));
    test::press(*phone, QStringLiteral("kelvra.devices.row.disconnect"));
    ASSERT_TRUE(screen.view->confirmDialog());
    EXPECT_TRUE(screen.view->confirmDialog()->isVisible());
    EXPECT_EQ(screen.view->confirmDialog()->fields().title, QStringLiteral("Disconnect device?"));
    EXPECT_EQ(screen.view->confirmDialog()->fields().confirmTitle, QStringLiteral("Disconnect"));
    EXPECT_EQ(screen.view->confirmDialog()->fields().cancelTitle, QStringLiteral("Cancel"));

    test::tap(screen.view->confirmDialog()->cancelButton());
    EXPECT_FALSE(screen.view->confirmDialog());
    // The device awaiting confirmation is held in the model, not only in the dialog, so cancelling
    // has to reset it as well.
    EXPECT_FALSE(screen.view->model()->deviceToDisconnect().has_value());
    // Without this wait a request sent by mistake might not have reached the server yet, and the
    // count of 0 below would prove nothing.
    ASSERT_TRUE(test::waitUntilIdle());
    EXPECT_EQ(server.count(devicesPath + QStringLiteral("PHONE")), 0);

    // The service answers late; the dialog is gone the moment the user confirms.
    test::FixtureResponse slow = test::FixtureResponse::json(204, {});
    // Long enough for the checks right after the tap to run before the answer arrives.
    slow.delay = 400ms;
    server.on("DELETE", devicesPath + QStringLiteral("PHONE"), slow);
    QList<DeviceEntry> remaining = fiveDevices();
    // Index 2 is PHONE in fiveDevices(). The account is served without it from here on, so the row
    // goes only once the list has been loaded again after the removal.
    remaining.removeAt(2);
    screen.serve(remaining, 3);
    test::press(*screen.row(QStringLiteral("PHONE")), QStringLiteral("kelvra.devices.row.disconnect"));
    ASSERT_TRUE(screen.view->confirmDialog());
    test::tap(screen.view->confirmDialog()->confirmButton()->button());
    EXPECT_FALSE(screen.view->confirmDialog());
    // The request may already be out; its answer is not, and the list still shows the device.
    EXPECT_EQ(screen.rows().size(), 5);
    // Four rows mean that both the DELETE and the reload behind it have finished, so the request
    // count and the absent toast can be checked without a further wait.
    ASSERT_TRUE(test::waitUntil([&] { return screen.rows().size() == 4; }));
    EXPECT_EQ(server.count(devicesPath + QStringLiteral("PHONE")), 1);
    EXPECT_EQ(screen.view->model()->toast()->value(), std::nullopt);
}

// Confirming takes two requests, the removal and the reload of the list. Either one failing gives
// the same toast and leaves the five rows as they were.
TEST(KelvraDevicesViewTest, AFailedDisconnectionShowsTheToast)
{
    const std::pair<const char*, bool> cases[] = {{"removal refused", false}, {"removed, but the list did not reload", true}};
    for (const auto& [name, removed] : cases) {
        SCOPED_TRACE(name);
        Devices screen(fiveDevices(), 3);
        screen.open();
        screen.fixture.server.on("DELETE", devicesPath + QStringLiteral("TABLET"),
                                 removed ? test::FixtureResponse::json(200, "{}")
                                         : test::FixtureResponse::json(500, R"({"message":"Try later"})"));
        if (removed) {
            // Set after open(), so the first load still succeeds and only the reload that follows
            // the removal gets the 503.
            screen.fixture.server.on("GET", test::kAccountPath, test::FixtureResponse::json(503, "{}"));
        }
        test::press(*screen.row(QStringLiteral("TABLET")), QStringLiteral("kelvra.devices.row.disconnect"));
        test::tap(screen.view->confirmDialog()->confirmButton()->button());
        ASSERT_TRUE(test::waitUntil([&] { return screen.view->model()->toast()->value().has_value(); }, 10s));
        // The toast has the screen's own text, not the "Try later" that the service sends with its
        // 500.
        EXPECT_EQ(screen.view->model()->toast()->value(), QStringLiteral("Failed to disconnect device"));
        EXPECT_EQ(screen.rows().size(), 5);
    }
}

TEST(KelvraDevicesViewTest, TheFirstRefreshShowsProgressAndARefreshDuringARefreshDoesNothing)
{
    // The stored account has no devices, so the first load has nothing to show meanwhile and must
    // display its progress.
    Devices screen({}, 3);
    test::FixtureResponse slow = test::FixtureResponse::json(200, account(fiveDevices(), 3));
    slow.delay = 600ms;
    screen.fixture.server.on("GET", test::kAccountPath, slow);
    // Taken before the view exists, because setting up the account may already have made requests
    // to the same path.
    const int before = screen.fixture.server.count(test::kAccountPath);
    screen.open(KelvraLanguage::en, false);
    screen.view->show();
    QApplication::processEvents();
    ASSERT_TRUE(screen.view->model()->loading());
    EXPECT_TRUE(screen.shown(QStringLiteral("kelvra.devices.progress")));
    // An empty list that is still loading must not be announced as having no devices.
    EXPECT_FALSE(screen.shown(QStringLiteral("kelvra.devices.empty")));
    screen.settle();
    EXPECT_FALSE(screen.shown(QStringLiteral("kelvra.devices.progress")));
    EXPECT_EQ(screen.rows().size(), 5);

    // With devices known, a refresh keeps them and only greys its button; a second press is dropped.
    auto* refresh = child<KelvraTextButton>(*screen.view, QStringLiteral("kelvra.devices.refresh"));
    test::tap(refresh);
    ASSERT_TRUE(screen.view->model()->loading());
    EXPECT_FALSE(refresh->isEnabled());
    EXPECT_EQ(refresh->titleColor(), KelvraColors::textTertiary());
    EXPECT_EQ(screen.rows().size(), 5);
    EXPECT_FALSE(screen.shown(QStringLiteral("kelvra.devices.progress")));
    // Both calls arrive while the tapped refresh is running and must end without a request of
    // their own.
    screen.view->model()->loadDevices();
    screen.view->model()->loadDevices();
    screen.settle();
    // Two requests in all: one from showing the screen and one from the tap.
    EXPECT_EQ(screen.fixture.server.count(test::kAccountPath), before + 2);
    EXPECT_TRUE(refresh->isEnabled());
}

// A failed refresh is reported in a line on the screen, unlike a failed disconnection, which uses
// the toast. The devices already known stay listed.
TEST(KelvraDevicesViewTest, AFailedRefreshShowsItsLineAndKeepsTheList)
{
    Devices screen(fiveDevices(), 3);
    screen.open();
    screen.fixture.server.on("GET", test::kAccountPath, test::FixtureResponse::json(500, R"({"message":"down"})"));
    test::press(*screen.view, QStringLiteral("kelvra.devices.refresh"));
    screen.settle();
    EXPECT_TRUE(screen.shown(QStringLiteral("kelvra.devices.loadFailed")));
    EXPECT_EQ(screen.rows().size(), 5);
    EXPECT_EQ(screen.view->model()->toast()->value(), std::nullopt);
}

TEST(KelvraDevicesViewTest, ASessionThatRunsOutSwitchesToTheSignInPrompt)
{
    // Long enough for the set-up on a loaded machine, short enough to wait for.
    Devices screen(fiveDevices(), 3, QDateTime::currentDateTimeUtc().addSecs(4));
    screen.open();
    ASSERT_TRUE(screen.shown(QStringLiteral("kelvra.devices.list")));
    EXPECT_FALSE(screen.shown(QStringLiteral("kelvra.devices.signIn")));
    // Nothing is pressed or reloaded here: the screen has to notice by itself that the session has
    // expired. This runs in real time, so the limit leaves ample room beyond the 4 seconds.
    ASSERT_TRUE(test::waitUntil([&] { return screen.shown(QStringLiteral("kelvra.devices.signIn")); }, 15s));
    EXPECT_FALSE(screen.shown(QStringLiteral("kelvra.devices.list")));
    const int requests = screen.fixture.server.count(test::kAccountPath);
    // Without a session the call has to finish without contacting the service, so the request
    // count stays where it was.
    test::await(screen.view->model()->loadDevices());
    EXPECT_EQ(screen.fixture.server.count(test::kAccountPath), requests);
    test::press(*screen.view, QStringLiteral("kelvra.devices.signIn"));
    EXPECT_EQ(screen.signIns, 1);
    EXPECT_EQ(screen.backs, 0);
}

// Keeps the picture and checks what it must show: the window's size, the named parts drawn
// and whole, every text in its colour.
// Texts are checked in the whole screen, or in `textsWithin` alone when it dims the rest.
void expectPicture(Devices& screen, KelvraLanguage language, const QString& name, const QStringList& parts, const QWidget* textsWithin = nullptr)
{
    SCOPED_TRACE(name.toStdString());
    // Renders the view and hands back the image, so the checks below look at the very picture that
    // is kept.
    const QImage picture = test::renderScreen(*screen.view, language, name);
    EXPECT_EQ(picture.size(), test::mainWindowSize);
    test::expectShown(picture, *screen.view, parts);
    test::expectTextsDrawn(picture, *screen.view, textsWithin);
}

TEST(KelvraDevicesViewTest, Pictures)
{
    Devices screen(fiveDevices(), 3);
    for (const KelvraLanguage language : {KelvraLanguage::en, KelvraLanguage::ar, KelvraLanguage::ja, KelvraLanguage::ru}) {
        SCOPED_TRACE(language.rawValue().toStdString());
        // Needed in each pass, because the previous language ended with an empty list being
        // served.
        screen.serve(fiveDevices(), 3);
        screen.open(language);
        expectPicture(screen, language, QStringLiteral("devices-list"),
                      {QStringLiteral("kelvra.devices.counts"), QStringLiteral("kelvra.devices.list"), QStringLiteral("kelvra.devices.row.disconnect")});
        const QList<QWidget*> rows = screen.view->findChildren<QWidget*>(QStringLiteral("kelvra.devices.row"));
        // Counts the rows not hidden within the view, so a row missing from the list is noticed
        // even though the picture check names only the list as a whole.
        EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [&](QWidget* row) { return row->isVisibleTo(screen.view.get()); }), fiveDevices().size());
        test::press(*screen.row(QStringLiteral("PHONE")), QStringLiteral("kelvra.devices.row.disconnect"));
        expectPicture(screen, language, QStringLiteral("devices-dialog"), {QStringLiteral("kelvra.devices.confirm")}, screen.view->confirmDialog());
        // Closes the dialog before the next pictures, which would otherwise show it over the empty
        // list.
        test::tap(screen.view->confirmDialog()->cancelButton());

        screen.serve({}, 3);
        test::await(screen.view->model()->loadDevices());
        expectPicture(screen, language, QStringLiteral("devices-empty"), {QStringLiteral("kelvra.devices.empty")});
        // Sets the toast directly in the model, which spares the picture a failed disconnection.
        screen.view->model()->toast()->setValue(KelvraDeviceLabels(language).disconnectFailed);
        // The toast must have come to rest, or the picture would catch it partly drawn.
        ASSERT_TRUE(test::waitForAnimations(*screen.view));
        expectPicture(screen, language, QStringLiteral("devices-toast"), {QStringLiteral("kelvra.toast"), QStringLiteral("kelvra.toast.message")});
    }
    // Comes after the loop because the account is shared by all views opened here; the ones opened
    // from now on find nobody signed in.
    test::await(screen.fixture.account().signOut());
    for (const KelvraLanguage language : {KelvraLanguage::en, KelvraLanguage::ar, KelvraLanguage::ja, KelvraLanguage::ru}) {
        screen.open(language);
        expectPicture(screen, language, QStringLiteral("devices-signed-out"),
                      {QStringLiteral("kelvra.devices.signInPrompt"), QStringLiteral("kelvra.devices.signIn")});
        EXPECT_FALSE(screen.shown(QStringLiteral("kelvra.devices.list")));
    }
}

TEST(KelvraDevicesViewTest, PicturesWhileLoading)
{
    Devices screen({}, 3);
    screen.fixture.server.on("GET", test::kAccountPath, test::silence());
    for (const KelvraLanguage language : {KelvraLanguage::en, KelvraLanguage::ar, KelvraLanguage::ja, KelvraLanguage::ru}) {
        // Opened without showing, since open() would otherwise wait in settle() for a load that
        // gets no answer.
        screen.open(language, false);
        screen.view->show();
        QApplication::processEvents();
        ASSERT_TRUE(screen.view->model()->loading());
        // Only keeps the picture. The checks of expectPicture() are not applied to the loading
        // state.
        test::renderScreen(*screen.view, language, QStringLiteral("devices-loading"));
    }
}

} // namespace
} // namespace kelvra
