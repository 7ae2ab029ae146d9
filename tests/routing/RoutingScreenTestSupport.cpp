/*
 * Puts the routing screen on top of the region tests' world and drives it as a user would. The
 * constructor points rule-set downloads at the fixture server through an environment variable, so
 * it has to run before a test downloads anything; serveRuleSets then answers at the paths that
 * geositePath and geoipPath build. A test calls open before it uses the view or its model, and the
 * fixture owns that view until close or the next open.
 */
#include "tests/routing/RoutingScreenTestSupport.h"

#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/localization/KelvraStringCatalog.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "ApplicationLibrary/routing/KelvraRoutingChoiceRow.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

namespace kelvra::test {

QString geositePath(KelvraDirectCountry country)
{
    return QStringLiteral("/sets/rozi-geosite/") + KelvraRoutingStore::geositeRevision + QLatin1Char('/') + geositeFileName(country);
}

QString geoipPath(KelvraDirectCountry country)
{
    return QStringLiteral("/sets/rozi-geoip/") + KelvraRoutingStore::geoipRevision + QLatin1Char('/')
        + KelvraRoutingStore::geoipFileName(country);
}

void serveRuleSets(FixtureServer& server, KelvraDirectCountry country)
{
    // The length is given so that exactly these four bytes lead the body. The kind and country
    // appended after them make each served file's content different.
    const QByteArray header("SRS\x02", 4);
    server.on("GET", geositePath(country), FixtureResponse::text(200, header + "geosite " + rawValue(country).toUtf8()));
    server.on("GET", geoipPath(country), FixtureResponse::text(200, header + "geoip " + rawValue(country).toUtf8()));
}

RoutingScreenFixture::RoutingScreenFixture()
{
    // The base ends in "/sets/", the same prefix the two path functions start with; if one changes
    // alone, downloads miss the served answers.
    qputenv("KELVRA_RULESET_BASE", server.baseUrl().toString().toUtf8() + "/sets/");
    // Without an answer the region manager's start-up load ends at once, with no regions.
    server.on("GET", kServersPath, FixtureResponse::json(503, R"({"message":"down"})"));
}

void RoutingScreenFixture::scriptTunnel(bool installed, TunnelStatus status)
{
    tunnel.setInstalled(installed);
    tunnel.setHasProfileNow(installed);
    tunnel.setStatusNow(status);
}

KelvraAppFilterView& RoutingScreenFixture::open(TunnelControl* door)
{
    settledManager(*this);
    const KelvraAppFilterEnvironment environment { routing(), appFilter(), manager(), door ? *door : tunnel };
    // The callback reads m_view when it runs, not when it is created, so it reaches the finished
    // view. It only hides the view, which lets a test go on inspecting it.
    m_view = std::make_unique<KelvraAppFilterView>(KelvraStringCatalog::strings(KelvraLanguage::current()), environment, [this] {
        ++backCount;
        m_view->hide();
    });
    m_view->setLayoutDirection(direction(KelvraLanguage::current()));
    m_view->resize(kScreenSize);
    m_view->show();
    EXPECT_TRUE(waitUntilExposed(*m_view));
    return *m_view;
}

void RoutingScreenFixture::reopen()
{
    m_view->hide();
    m_view->show();
    QApplication::processEvents();
}

void RoutingScreenFixture::close() { m_view.reset(); }

bool selected(QWidget& root, const QString& objectName)
{
    auto* row = child<KelvraRoutingChoiceRow>(root, objectName);
    return row && row->selected();
}

void addRule(QWidget& view, KelvraRoutingRule::Kind kind, const QString& value, KelvraRoutingAction action)
{
    auto* kinds = child<QComboBox>(view, QStringLiteral("kelvra.routing.rule.kind"));
    // Items are found by the enum value kept as their data, so the shown language does not matter.
    // A kind that is not listed gives -1, which clears the selection.
    kinds->setCurrentIndex(kinds->findData(int(kind)));
    auto* actions = child<QComboBox>(view, QStringLiteral("kelvra.routing.rule.action"));
    actions->setCurrentIndex(actions->findData(int(action)));
    auto* field = child<QLineEdit>(view, kRuleValue);
    // Real key presses make the line edit emit textEdited, which setText would not do. Selecting
    // all first lets one Backspace clear whatever an earlier rule left.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, value);
    press(view, kRuleSave);
}

} // namespace kelvra::test
