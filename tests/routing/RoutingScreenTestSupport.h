#pragma once
// Set-up of the routing screen's tests: the region tests' world (stores, region manager,
// fixture server, scripted tunnel) with the fixture server also serving rule sets, the
// screen built on it and shown offscreen, and helpers that find and press its controls by
// objectName and keep its pictures.

#include "ApplicationLibrary/catalog/KelvraDirectCountry.h"
#include "ApplicationLibrary/catalog/KelvraRoutingRule.h"
#include "ApplicationLibrary/routing/KelvraAppFilterView.h"
#include "ApplicationLibrary/routing/KelvraAppFilterViewModel.h"
#include "tests/regions/RegionTestSupport.h"
#include "tests/routing/RoutingControls.h"
#include "tests/support/AppFilterTestRules.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace kelvra {
class KelvraTextLabel;
class TunnelControl;
}

namespace kelvra::test {

inline constexpr QSize kScreenSize(560, 900);

// The screen's controls.
inline const QString kFullVPN = QStringLiteral("kelvra.routing.mode.fullVPN");
inline const QString kChina = QStringLiteral("kelvra.routing.mode.chinaDirect.cn");
inline const QString kRussia = QStringLiteral("kelvra.routing.mode.chinaDirect.ru");
inline const QString kIran = QStringLiteral("kelvra.routing.mode.chinaDirect.ir");
inline const QString kCustom = QStringLiteral("kelvra.routing.mode.customRules");
inline const QString kStatus = QStringLiteral("kelvra.routing.countryStatus");
inline const QString kDownload = QStringLiteral("kelvra.routing.downloadChina");
inline const QString kApply = QStringLiteral("kelvra.routing.apply");
inline const QString kError = QStringLiteral("kelvra.routing.error");
inline const QString kRuleValue = QStringLiteral("kelvra.routing.rule.value");
inline const QString kRuleSave = QStringLiteral("kelvra.routing.rule.save");

// The fixture server's paths of a country's two rule sets.
QString geositePath(KelvraDirectCountry country);
QString geoipPath(KelvraDirectCountry country);
// Serves both rule sets of `country` (well-formed, so the engine accepts them).
void serveRuleSets(FixtureServer& server, KelvraDirectCountry country);

class RoutingScreenFixture : public RegionFixture {
public:
    RoutingScreenFixture();

    // The screen over this fixture's stores and region manager, reaching the tunnel through
    // `tunnel` (the scripted one when absent), shown at kScreenSize. Its back action counts
    // in backCount and hides it, as the home screen would close it.
    // Waits for the region manager's start-up load to end first, so nothing it does to the
    // tunnel comes later.
    KelvraAppFilterView& open(TunnelControl* door = nullptr);
    // The scripted tunnel as kelvra-system would report it: installed (or not) and `status`.
    void scriptTunnel(bool installed, TunnelStatus status);
    KelvraAppFilterView& view() { return *m_view; }
    KelvraAppFilterViewModel& model() { return m_view->model(); }
    // Hides and shows the screen again, as the home screen does when it is opened anew.
    void reopen();
    void close();

    int backCount = 0;

private:
    std::unique_ptr<KelvraAppFilterView> m_view;
};

// Whether the mode row is selected.
bool selected(QWidget& root, const QString& objectName);

// Fills the rule form (kind and action pickers, the destination typed afresh) and presses
// its save button.
void addRule(QWidget& view, KelvraRoutingRule::Kind kind, const QString& value, KelvraRoutingAction action);

} // namespace kelvra::test
