// The home's drawn pieces, read back as pixels and geometry: the power symbol's points, the
// glass panel's accent, the card's and panel's accents by status, the connect button's four
// modes and its cancel look, signal bars and load lights, the card's region, name and flag
// rules, where taps land, and the traffic panel fed by a scripted command-channel peer.

#include "tests/home/HomeTestSupport.h"

#include "ApplicationLibrary/account/KelvraUiConfig.h"
#include "ApplicationLibrary/foundation/KelvraAccessibility.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraHitAreaButton.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/home/KelvraConnectButton.h"
#include "ApplicationLibrary/home/KelvraConnectionStatusCard.h"
#include "ApplicationLibrary/home/KelvraGlassPanel.h"
#include "ApplicationLibrary/home/KelvraHomeSignalBars.h"
#include "ApplicationLibrary/home/KelvraHomeView.h"
#include "ApplicationLibrary/home/KelvraHomeViewModel.h"
#include "ApplicationLibrary/home/KelvraPowerGlyph.h"
#include "ApplicationLibrary/home/KelvraServerLoadLight.h"
#include "ApplicationLibrary/home/KelvraTrafficPanel.h"
#include "ApplicationLibrary/localization/KelvraStringCatalog.h"
#include "Library/core/FilePath.h"
#include "Library/engine/ZovavuFormat.h"
#include "Library/tunnel/CommandClient.h"
#include "Library/tunnel/TunnelCodec.h"
#include "Library/tunnel/TunnelProtocol.h"
#include "tests/support/ScriptedTunnelControl.h"

#include <QApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

using namespace std::chrono_literals;
using namespace kelvra::test;

// The expected points are rounded to two decimals, hence the tolerance of 0.01. The messages name
// the expected point, since several points are checked through this one function.
void expectNear(const QPointF& actual, const QPointF& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 0.01) << "x of (" << expected.x() << ", " << expected.y() << ")";
    EXPECT_NEAR(actual.y(), expected.y(), 0.01) << "y of (" << expected.x() << ", " << expected.y() << ")";
}

// Allows a difference of 2 per channel, which absorbs the rounding of float colours and of
// blending when a drawn pixel is read back. Alpha is not compared.
bool close(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
}

// The aggregate is filled by position, so the order must match the struct's fields. The profile
// counts as ready and there is no reason. The fixed text "Label" is what the accessible names in
// the button test refer to.
KelvraConnectButtonState state(TunnelStatus status, KelvraConnectButtonMode mode, bool enabled, bool coreReady = false)
{
    return KelvraConnectButtonState { status, coreReady, true, mode, QStringLiteral("Label"), enabled, QStringLiteral("Title"), std::nullopt };
}

TEST(PowerGlyph, PointsOfTheRingAndTheStem)
{
    struct Case {
        qreal side;
        QPointF start, bottom, end, stemTop, stemBottom;
    };
    // For side 100 the ring's centre is (50, 54) and its radius 34, so the bottom is at 54 + 34 =
    // 88. The start lies 25.27 to the right and 22.75 above the centre, again a distance of 34.
    // The second case is the first one times 0.2, which shows that the symbol scales with its box:
    // 88 becomes 17.6.
    const Case cases[] = {
        { 100, { 75.27, 31.25 }, { 50, 88 }, { 24.73, 31.25 }, { 50, 8 }, { 50, 46 } },
        { 20, { 15.05, 6.25 }, { 10, 17.6 }, { 4.95, 6.25 }, { 10, 1.6 }, { 10, 9.2 } },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.side);
        const QRectF box(0, 0, item.side, item.side);
        const QPainterPath ring = KelvraPowerGlyph::ring(box);
        expectNear(ring.pointAtPercent(0), item.start);
        // The gap of the ring is centred at the top, so half of the path's length is its lowest
        // point. The path runs from the right end of the gap through the bottom to the left end.
        expectNear(ring.pointAtPercent(0.5), item.bottom);
        expectNear(ring.pointAtPercent(1), item.end);
        expectNear(KelvraPowerGlyph::stem(box).p1(), item.stemTop);
        expectNear(KelvraPowerGlyph::stem(box).p2(), item.stemBottom);
    }
    // Wider than high: the radius follows the width, so the ring may reach below the box.
    const QPainterPath wide = KelvraPowerGlyph::ring(QRectF(0, 0, 100, 50));
    // The centre follows the height, 0.54 * 50 = 27, and the radius the width, 34, so the lowest
    // point is at 61, below the box's 50.
    EXPECT_NEAR(wide.pointAtPercent(0.5).y(), 0.54 * 50 + 34, 0.01);
}

TEST(GlassPanel, TheAccentTintsTheGlowAndDrawsTheRingOnlyWhenNotClear)
{
    // Paints on an opaque, known background, so that two panels differ by their accent alone and
    // an untouched pixel can be compared exactly.
    const auto panel = [](const QColor& accent) {
        QImage image(200, 120, QImage::Format_ARGB32);
        image.fill(QColor(0x15, 0x19, 0x1c));
        QPainter painter(&image);
        KelvraGlassPanel::paint(painter, QRectF(0, 0, 200, 120), accent, 20);
        return image;
    };
    const QImage teal = panel(KelvraColors::accent());
    const QImage clear = panel(Qt::transparent);
    // Green minus red is how strongly a pixel is tinted teal. The background is slightly green
    // itself (0x19 - 0x15 = 4), which is why the teal panel is compared with the clear one at the
    // same point and not with zero.
    const auto greenness = [](const QImage& image, int x, int y) { return qGreen(image.pixel(x, y)) - qRed(image.pixel(x, y)); };
    // The glow sits low in the middle; the ring runs along the edge.
    EXPECT_GT(greenness(teal, 100, 86), greenness(clear, 100, 86) + 3);
    // x = 199 is the last column of the 200 wide image and y = 60 half its height, so the sample
    // lies on the straight right edge, away from the corners. The ring tints far more than the
    // glow, hence a margin of 20 instead of 3.
    EXPECT_GT(greenness(teal, 199, 60), greenness(clear, 199, 60) + 20);
    // The rounded corner stays background.
    EXPECT_EQ(teal.pixel(1, 1), QColor(0x15, 0x19, 0x1c).rgb());
}

TEST(HomeInstruments, AccentsByStatusAndEngine)
{
    // The card needs a region manager to refer to, which this home provides. It is declared first
    // and so outlives the cards made in the loop.
    ScriptedHomeView home;
    ASSERT_TRUE(home.settled());
    const KelvraStrings strings = KelvraStringCatalog::strings(KelvraLanguage::en);
    // Says "coreReady" in each row, even where the engine is not ready, so the accents have to
    // come from the button state's flag and the status and not from the applied tunnel.
    const std::optional<KelvraAppliedTunnel> ready = KelvraAppliedTunnel { "de-1", "Germany", "de", "coreReady" };
    const QColor grey = KelvraColors::textTertiary();
    const QColor title = QColor::fromRgbF(0.84f, 0.86f, 0.87f);
    struct Case {
        const char* name;
        TunnelStatus status;
        bool coreReady;
        QColor cardAccent, titleColor, panelAccent;
    };
    // The second row tells the rules apart: while reasserting with a ready engine the title keeps
    // the accent colour, but the card's and the panel's accents are grey. The title thus follows
    // the engine flag, and the two accents need a connected status as well.
    const Case cases[] = {
        { "connected, engine ready", TunnelStatus::connected, true, KelvraColors::accent(), KelvraColors::accent(), KelvraColors::accent() },
        { "reasserting, engine ready", TunnelStatus::reasserting, true, grey, KelvraColors::accent(), grey },
        { "connected, engine not ready", TunnelStatus::connected, false, grey, title, grey },
        { "disconnected", TunnelStatus::disconnected, false, grey, title, grey },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        KelvraConnectButtonState buttonState = state(item.status, KelvraConnectButtonMode::transition, true, item.coreReady);
        KelvraConnectionStatusCard card(buttonState, strings, home.fixture.manager(), ready, {});
        EXPECT_EQ(card.accent(), item.cardAccent);
        EXPECT_EQ(card.statusTitle()->color(), item.titleColor);
        // No command client is needed here: the accent depends on the two values passed in.
        KelvraTrafficPanel panel(nullptr, item.coreReady, item.status);
        EXPECT_EQ(panel.accent(), item.panelAccent);
    }
}

TEST(HomeInstruments, TheConnectButtonsModesAndItsCancelLook)
{
    struct Case {
        const char* name;
        KelvraConnectButtonMode mode;
        bool enabled;
        bool cancelPending;
        QColor base;
        bool cancelLook;
        qreal opacity;
        bool pressable;
        QString accessibleName;
    };
    const QString cancel = QStringLiteral("Cancel");
    // The base colour follows the mode, even while an operation runs. A transition shows the
    // cancel look by itself, the other modes need a pending operation for it. The last two rows
    // have an operation running, and there the button can be pressed at full opacity even if its
    // state says disabled; without one, a disabled state gives 0.72 and no presses.
    const Case cases[] = {
        { "connect", KelvraConnectButtonMode::connect, true, false, KelvraColors::accent(), false, 1.0, true, "Label" },
        { "disconnect", KelvraConnectButtonMode::disconnect, true, false, KelvraColors::disconnect(), false, 1.0, true, "Label" },
        { "disabled", KelvraConnectButtonMode::disabled, false, false, KelvraColors::idle(), false, 0.72, false, "Label" },
        { "transition", KelvraConnectButtonMode::transition, false, false, KelvraColors::idle(), true, 0.72, false, cancel },
        { "connect while an operation runs", KelvraConnectButtonMode::connect, true, true, KelvraColors::accent(), true, 1.0, true, cancel },
        { "disabled while an operation runs", KelvraConnectButtonMode::disabled, false, true, KelvraColors::idle(), true, 1.0, true, cancel },
    };
    // Samples the face 75 points to the right of (113, 113), at the same place in each row, so the
    // tints can be compared with one another.
    const auto tint = [](const QImage& image) { return QColor(image.pixel(113 + 75, 113)); };
    QList<QColor> glows;
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        KelvraConnectButton button(state(TunnelStatus::disconnected, item.mode, item.enabled), item.cancelPending, {});
        EXPECT_EQ(button.baseColor(), item.base);
        EXPECT_EQ(button.showsCancelLook(), item.cancelLook);
        EXPECT_DOUBLE_EQ(button.drawnOpacity(), item.opacity);
        EXPECT_EQ(button.isEnabled(), item.pressable);
        EXPECT_EQ(button.accessibleName(), item.accessibleName);
        // The same value is expected in each row: it does not depend on the mode or on a pending
        // operation.
        EXPECT_EQ(KelvraAccessibility::value(button), QStringLiteral("1"));
        const QImage image = renderWidget(button);
        // Collected in the order of the table, because the comparison after the loop picks rows by
        // index: 0 is connect, 1 disconnect and 2 disabled. A row inserted before them would shift
        // these.
        glows << tint(image);
        // Spaces become hyphens to give a plain file name, such as
        // home-button-connect-while-an-operation-runs.
        saveHomePng(image, QStringLiteral("home-button-") + QString::fromLatin1(item.name).replace(QLatin1Char(' '), QLatin1Char('-')));
    }
    // The glow through the face: teal to connect, red to disconnect, grey otherwise.
    const int greyGreenness = glows[2].green() - glows[2].red();
    EXPECT_GT(glows[0].green() - glows[0].red(), greyGreenness + 3);
    // Red minus green of the grey button is the negative of its greenness, so this is the same
    // baseline as above with the sign turned: the red button must exceed it by more than 3.
    EXPECT_GT(glows[1].red() - glows[1].green(), -greyGreenness + 3);

    // Only the circle takes presses, not the corners of its square.
    KelvraConnectButton button(state(TunnelStatus::disconnected, KelvraConnectButtonMode::connect, true), false, {});
    // A new button in connect mode and enabled, so a press that is not counted can only be missing
    // because of where it landed.
    int presses = 0;
    button.setAction([&presses] { ++presses; });
    renderWidget(button);
    // (4, 4) is about 154 points from (113, 113), outside the circle; (113, 30) below is 83 points
    // from it and must count.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(presses, 0);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(113, 30));
    EXPECT_EQ(presses, 1);
}

TEST(HomeInstruments, SignalBarsAndLoadLights)
{
    // Slow and very slow share one bar. Checking, unavailable and no quality at all light none, so
    // the bars alone do not tell these three apart.
    const QList<std::pair<std::optional<KelvraConnectionQuality>, int>> qualities {
        { KelvraConnectionQuality::excellent, 4 }, { KelvraConnectionQuality::good, 3 }, { KelvraConnectionQuality::medium, 2 },
        { KelvraConnectionQuality::slow, 1 }, { KelvraConnectionQuality::verySlow, 1 }, { KelvraConnectionQuality::checking, 0 },
        { KelvraConnectionQuality::unavailable, 0 }, { std::nullopt, 0 },
    };
    const QColor lit = QColor::fromRgbF(0.77f, 0.80f, 0.82f);
    for (const auto& [quality, expected] : qualities) {
        EXPECT_EQ(KelvraHomeSignalBars::bars(quality), expected);
        // The list gives the heights of the four bars, and the count says how many are lit from
        // the first one on.
        KelvraHomeSignalBars bars(expected, lit, { 5, 8, 11, 14 });
        const QImage image = renderWidget(bars);
        for (int index = 0; index < 4; ++index) {
            // Read at the middle of the bar, where smoothed edges cannot mix the background into
            // the colour. With 3 bars expected, indexes 0 to 2 must be lit and index 3 inactive.
            const QPointF centre = bars.barRect(index).center();
            const QColor drawn(image.pixel(int(centre.x()), int(centre.y())));
            EXPECT_TRUE(close(drawn, index < expected ? lit : KelvraColors::signalInactive())) << "bar " << index << " of " << expected;
        }
    }

    struct Light {
        std::optional<double> load;
        std::optional<QString> level;
        int expected;
    };
    // A load of 120 with the level "red" gives 4, although the higher load of 250 without a level
    // gives 2, so the level text counts when there is a load. A level without a load gives 0, and
    // so does a negative load.
    const Light lights[] = {
        { 250, std::nullopt, 2 }, { 120, QStringLiteral("red"), 4 }, { std::nullopt, QStringLiteral("green"), 0 },
        { -5, std::nullopt, 0 }, { std::nullopt, std::nullopt, 0 },
    };
    for (const Light& item : lights) {
        KelvraServerLoadLight light(item.load, item.level);
        EXPECT_EQ(light.level(), item.expected);
        const QColor centre(renderWidget(light).pixel(11, 12));
        if (item.expected == 0) {
            // Level 0 has an exact colour to compare with. For the other levels it is enough that
            // the centre differs from the inactive colour and that the level names an asset.
            EXPECT_TRUE(close(centre, KelvraColors::signalInactive()));
        } else {
            EXPECT_FALSE(close(centre, KelvraColors::signalInactive()));
            EXPECT_FALSE(KelvraServerLoadLight::assetName(item.expected).isEmpty());
        }
    }
}

TEST(HomeInstruments, TheCardsRegionNameAndFlag)
{
    ScriptedHomeView home;
    ASSERT_TRUE(home.settled());
    KelvraRegionManager& manager = home.fixture.manager();
    // Two regions are needed so that one of them can be applied while the other is selected.
    ASSERT_GE(manager.regions().size(), 2);
    // Both entries are copies, so a refresh of the manager's list during the test does not change
    // what is expected.
    const KelvraRegionItem first = manager.regions().at(0);
    const KelvraRegionItem second = manager.regions().at(1);
    ASSERT_TRUE(waitUntil([&] { return manager.selectedRegion().has_value(); }));
    const KelvraStrings strings = KelvraStringCatalog::strings(KelvraLanguage::en);
    // The flag shown when neither the applied code nor a region of the list supplies one.
    const QString german = KelvraUiConfig::defaultRegionFlag;
    const auto applied = [](const QString& id, const QString& name, const QString& code) {
        return std::optional(KelvraAppliedTunnel { id, name, code, QStringLiteral("coreReady") });
    };
    const KelvraConnectButtonState running = state(TunnelStatus::connected, KelvraConnectButtonMode::disconnect, true, true);

    // Connected through a region of the list: its entry, whatever is selected now.
    const QString other = manager.selectedRegion()->server.id == first.server.id ? second.server.id : first.server.id;
    // Refers to one of the two local copies. It is the region that is not selected, so a card that
    // showed the selection would fail the name check.
    const KelvraRegionItem& through = other == first.server.id ? first : second;
    // Name and code are made to disagree with the region on purpose: "Somewhere" must not appear,
    // because the list has an entry for the id, while the flag must follow the code "fr" and not
    // that entry.
    KelvraConnectionStatusCard card(running, strings, manager, applied(other, "Somewhere", "fr"), {});
    EXPECT_EQ(card.displayedRegionName(), through.countryName);
    EXPECT_EQ(card.displayedFlag(), QString::fromUtf8("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7")) << "the flag comes from the applied code";

    // A region the list no longer has: the applied name and a flag from its code.
    card.update(running, strings, applied("gone-7", "Gone Land", "de"));
    // With an unknown id the card has no region to show, so the name can only be the applied one.
    EXPECT_FALSE(card.displayedRegion());
    EXPECT_EQ(card.displayedRegionName(), QStringLiteral("Gone Land"));
    EXPECT_EQ(card.displayedFlag(), german);
    // Three letters, a letter with a digit, and nothing: none of these yields a flag, so the
    // default has to step in.
    for (const char* code : { "DEU", "d1", "" }) {
        card.update(running, strings, applied("gone-7", "Gone Land", code));
        EXPECT_EQ(card.displayedFlag(), german) << code << ": no generated flag, no region: Germany's";
    }
    card.update(running, strings, applied(other, "x", "DEU"));
    // The id is in the list again and the code unusable, so the order is visible: the code's flag
    // first, then the region's own, then the default.
    EXPECT_EQ(card.displayedFlag(), through.flagEmoji.value_or(german)) << "no generated flag: the region's own";

    // Another engine profile runs (started from the engine window): its name, and neither a
    // region nor a flag of the product's.
    card.update(running, strings, KelvraAppliedTunnel { .state = QStringLiteral("coreReady"), .profileName = QStringLiteral("Demo Tailnet") });
    // The same card showed a region just before, so these checks also prove that an update clears
    // what was displayed earlier.
    EXPECT_FALSE(card.displayedRegion());
    EXPECT_EQ(card.displayedRegionName(), QStringLiteral("Demo Tailnet"));
    EXPECT_EQ(card.displayedFlag(), QString());
    EXPECT_EQ(card.regionName()->text(), QStringLiteral("Demo Tailnet"));
    // The card stands in no layout, so it is given its size by hand before it is drawn.
    card.resize(500, KelvraConnectionStatusCard::cardHeight);
    saveHomePng(renderWidget(card), QStringLiteral("home-card-other-profile-en"));

    // Not running: the selected region.
    card.update(state(TunnelStatus::disconnected, KelvraConnectButtonMode::connect, true), strings, std::nullopt);
    // No tunnel is applied any more, and the engine profile's name from the last update must not
    // remain: the card goes back to the manager's selection.
    EXPECT_EQ(card.displayedRegionName(), manager.selectedRegion()->countryName);
    card.resize(500, KelvraConnectionStatusCard::cardHeight);
    saveHomePng(renderWidget(card), QStringLiteral("home-card-selected-en"));
}

TEST(HomeInstruments, TapsLandOnTheGlyphSquaresButNotOnTheWordmark)
{
    ScriptedHomeView home;
    ASSERT_TRUE(home.settled());
    QWidget* menu = home.find(QStringLiteral("kelvra.menu.open"));
    QWidget* account = home.find(QStringLiteral("kelvra.account.open"));
    // Both widgets are looked up by name; the test ends here if one is missing, before the
    // pointers are used.
    ASSERT_TRUE(menu && account);
    EXPECT_EQ(menu->size(), QSize(48, 48));
    EXPECT_EQ(account->size(), QSize(48, 48));

    QWidget* bar = menu->parentWidget();
    // Clicks halfway along the bar at the buttons' height, where the wordmark is and neither
    // button reaches.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, menu->geometry().center().y()));
    // Lets queued work run first, so that a menu or sheet opened with a delay would be seen by the
    // two checks below.
    QApplication::processEvents();
    EXPECT_FALSE(home.model().navigation().showMenu());
    EXPECT_FALSE(home.model().navigation().isPresented(KelvraHomeSheet::account));

    QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(1, 46));
    EXPECT_TRUE(home.model().navigation().showMenu()) << "a corner of the 48-point square, outside the 30-point glyph";
    // Closes the drawer again, so the tap on the account button starts from the same screen as the
    // one on the menu.
    home.model().navigation().setShowMenu(false);
    QTest::mouseClick(account, Qt::LeftButton, {}, QPoint(46, 1));
    EXPECT_TRUE(home.model().navigation().isPresented(KelvraHomeSheet::account));
}

// Serves the command channel the way kelvra-system does, with status frames the test sends.
class ScriptedCommandPeer {
public:
    ScriptedCommandPeer()
    {
        // The directory has to exist before the socket is made in it, and a socket file left
        // behind by an earlier run has to go, or listening would fail. The result is not checked
        // here; the test asks `listening()`.
        QDir().mkpath(FilePath::runtimeDirectory());
        QLocalServer::removeServer(TunnelProtocol::socketPath());
        m_server.listen(TunnelProtocol::socketPath());
        QObject::connect(&m_server, &QLocalServer::newConnection, [this] {
            // The server owns the socket and deletes it when it goes, so the list keeps plain
            // pointers.
            QLocalSocket* socket = m_server.nextPendingConnection();
            m_sockets << socket;
            QObject::connect(socket, &QLocalSocket::readyRead, [this, socket] { answer(socket); });
        });
    }

    bool listening() const { return m_server.isListening(); }
    bool subscribed() const { return m_subscribed; }

    // Sends the status as an event to each accepted connection, whether it has subscribed or not.
    // A test that wants the client to take it therefore waits for `subscribed()` first.
    void send(const ZovavuStatusMessage& status)
    {
        for (QLocalSocket* socket : std::as_const(m_sockets)) {
            socket->write(TunnelProtocol::encodeFrame(TunnelProtocol::event(QStringLiteral("status"), TunnelCodec::encode(status))));
        }
    }

private:
    void answer(QLocalSocket* socket)
    {
        // A read may bring part of a frame or several at once. The reader keeps what is incomplete
        // until the next call, and the loop answers each complete message. One reader serves the
        // whole peer, so it is meant for a single client.
        m_reader.append(socket->readAll());
        while (const std::optional<QJsonObject> message = m_reader.next()) {
            const qint64 id = message->value(QLatin1String("id")).toInteger();
            // Once set, the flag stays set: later messages with other methods do not clear it.
            m_subscribed = m_subscribed || message->value(QLatin1String("method")).toString() == QLatin1String("command.subscribe");
            // Each request gets an empty reply under its own id, which is how the client can match
            // the answer to its request.
            socket->write(TunnelProtocol::encodeFrame(TunnelProtocol::reply(id, {})));
        }
    }

    QLocalServer m_server;
    QList<QLocalSocket*> m_sockets;
    TunnelProtocol::FrameReader m_reader;
    bool m_subscribed = false;
};

TEST(HomeInstruments, TheTrafficPanelShowsTheEnginesStatusOnlyWhileConnected)
{
    ScriptedCommandPeer peer;
    ASSERT_TRUE(peer.listening());
    CommandClient client({ CommandClient::ConnectionType::status });
    client.connect();
    // Being connected is not enough: a status sent before the subscription has arrived could be
    // lost to the client, and the test would wait in vain.
    ASSERT_TRUE(waitUntil([&] { return client.isConnected() && peer.subscribed(); }));

    KelvraTrafficPanel panel(&client, true, TunnelStatus::connected);
    ZovavuStatusMessage status;
    status.trafficAvailable = true;
    // The four numbers are 1.5 MiB, 40 KiB, 3 GiB and 700 MiB. They all differ, so a label that
    // shows the wrong one is noticed.
    status.downlink = 1'572'864;
    status.uplink = 40'960;
    status.downlinkTotal = 3'221'225'472;
    status.uplinkTotal = 734'003'200;
    peer.send(status);
    // Waits for the whole message to be equal, so the labels are read after the client has taken
    // this status and not an earlier one.
    ASSERT_TRUE(waitUntil([&] { return client.status() == status; }));
    EXPECT_EQ(panel.downloadSpeed()->text(), ZovavuFormatBytes(status.downlink) + QStringLiteral("/s"));
    EXPECT_EQ(panel.uploadSpeed()->text(), ZovavuFormatBytes(status.uplink) + QStringLiteral("/s"));
    EXPECT_EQ(panel.downloadTotal()->text(), ZovavuFormatBytes(status.downlinkTotal));
    EXPECT_EQ(panel.uploadTotal()->text(), ZovavuFormatBytes(status.uplinkTotal));
    // Without this, the comparisons above would also hold if the formatter gave the same text for
    // zero as for the value.
    EXPECT_NE(panel.downloadSpeed()->text(), ZovavuFormatBytes(0) + QStringLiteral("/s"));
    panel.resize(760, 80);
    saveHomePng(renderWidget(panel), QStringLiteral("home-traffic-en"));

    const QString zeroSpeed = ZovavuFormatBytes(0) + QStringLiteral("/s");
    // The client still holds the non-zero status and the tunnel still counts as connected, so the
    // zeros come from the engine flag alone.
    panel.update(false, TunnelStatus::connected);
    EXPECT_EQ(panel.downloadSpeed()->text(), zeroSpeed) << "the engine not ready";
    EXPECT_EQ(panel.uploadTotal()->text(), ZovavuFormatBytes(0));

    // Ready again before the next status, so that the missing traffic is the one reason left for
    // the zeros below. The byte counts in the message stay as they were.
    panel.update(true, TunnelStatus::connected);
    status.trafficAvailable = false;
    peer.send(status);
    ASSERT_TRUE(waitUntil([&] { return client.status() == status; }));
    EXPECT_EQ(panel.downloadSpeed()->text(), zeroSpeed) << "traffic unavailable";
    EXPECT_EQ(panel.downloadTotal()->text(), ZovavuFormatBytes(0));
}

} // namespace
} // namespace kelvra
