// The on-demand rules page and its editors: the mode both ways, summaries, the probe URL and
// DNS address checks, the list edits and their saves, reset, the string list, the
// evaluate-connection editor, and the mode reaching the real kelvra-system. Every state is
// rendered for a person to look at.

#include "ApplicationLibrary/settings/EvaluateConnectionRuleEditView.h"
#include "ApplicationLibrary/settings/OnDemandInputChecks.h"
#include "ApplicationLibrary/settings/OnDemandLoginStart.h"
#include "ApplicationLibrary/settings/OnDemandRuleEditView.h"
#include "ApplicationLibrary/settings/OnDemandRuleRow.h"
#include "ApplicationLibrary/settings/OnDemandRulesView.h"
#include "ApplicationLibrary/settings/OnDemandRulesViewModel.h"
#include "ApplicationLibrary/settings/StringListSection.h"
#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "Library/core/DomainError.h"
#include "Library/storage/KelvraTunnelStateStore.h"
#include "Library/storage/OnDemandPreferences.h"
#include "Library/storage/Profile.h"
#include "Library/storage/ProfileManager.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/ExtensionTunnelControl.h"
#include "tests/foundation/LanguageScope.h"
#include "tests/support/ScriptedTunnelControl.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;

namespace {

using Mode = OnDemandRulesViewModel::Mode;

// Returns a page that has finished loading and has its form, so callers can look up widgets at
// once. The failed wait is an EXPECT because ASSERT cannot be used in a function that returns a
// value. The caller deletes the page, and does so before the tunnel control it was given goes out
// of scope.
OnDemandRulesView* openPage(TunnelControl& tunnel, OnDemandRulesViewModel::Environment environment = OnDemandRulesViewModel::Environment::standard())
{
    auto* page = new OnDemandRulesView(new OnDemandRulesViewModel(tunnel, std::move(environment)));
    page->resize(620, 700);
    page->show();
    EXPECT_TRUE(waitUntil([&] { return !page->model()->isLoading() && page->form(); }));
    return page;
}

// Acts as a person picking an entry. setCurrentIndex alone does not emit activated, which Qt keeps
// for a user's choice, so the signal is emitted by hand. The ASSERT leaves only this helper when
// the picker is missing; the calling test goes on.
void choose(QWidget* page, const QString& name, int index)
{
    auto* picker = page->findChild<QComboBox*>(name);
    ASSERT_NE(picker, nullptr) << name.toStdString();
    picker->setCurrentIndex(index);
    Q_EMIT picker->activated(index);
}

// Starts from a default rule and lets the callback change it, so a table row states just the
// fields that matter to it. The callback must hold a function, since calling an empty
// std::function throws.
OnDemandRule ruleWith(std::function<void(OnDemandRule&)> change)
{
    OnDemandRule rule;
    change(rule);
    return rule;
}

// The newest editor of `Type` in an open sheet.
template <typename Type>
Type* openEditor()
{
    // Walks the top-level windows and passes over sheets that exist but are hidden. The last match
    // wins, and null comes back when no visible sheet holds such an editor, so the tests assert on
    // the result. It also finds an editor in a sheet opened from another sheet.
    Type* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* sheet = qobject_cast<PlatformSheet*>(widget); sheet && sheet->isVisible()) {
            if (auto* editor = sheet->findChild<Type*>()) {
                found = editor;
            }
        }
    }
    return found;
}

// The preferences outlive a single test, so tests call this before they set up their state and
// usually again at the end. Without it a mode or rule list left by one test would change what the
// next one loads.
void reset()
{
    SharedPreferences::resetOnDemandRules();
}

} // namespace

// ---- The mode ----

TEST(OnDemandRules, TheModeIsReadAndWrittenAsThePair)
{
    // Two stored flags give four pairs but the page has three modes. alwaysOn wins: with { true,
    // true } the page shows alwaysOn, just as with { true, false }.
    struct Stored {
        bool alwaysOn;
        bool onDemandEnabled;
        Mode shown;
    };
    // The pairs are put straight into the preferences, past the page, because the page itself has
    // no choice that stores { true, true }.
    for (const Stored& stored : { Stored { false, false, Mode::disabled }, Stored { true, false, Mode::alwaysOn },
             Stored { false, true, Mode::enabled }, Stored { true, true, Mode::alwaysOn } }) {
        SCOPED_TRACE(int(stored.shown));
        SharedPreferences::alwaysOn.set(stored.alwaysOn);
        SharedPreferences::onDemandEnabled.set(stored.onDemandEnabled);
        ScriptedTunnelControl door;
        auto* page = openPage(door);
        EXPECT_EQ(page->model()->mode(), stored.shown);
        // The picker index is compared with the enum value, so the entries must stand in the order
        // of Mode. A new mode in the middle of the enum needs its entry at the same place.
        EXPECT_EQ(page->findChild<QComboBox*>(QStringLiteral("kelvra.settings.onDemand.mode"))->currentIndex(), int(stored.shown));
        // Loading wrote nothing back, not even the pair that can never be written.
        EXPECT_EQ(SharedPreferences::alwaysOn.get(), stored.alwaysOn);
        EXPECT_EQ(SharedPreferences::onDemandEnabled.get(), stored.onDemandEnabled);
        // Deleted inside the loop, before the scripted control declared in the same pass is
        // destroyed, since the model was built on a reference to it.
        delete page;
    }

    // The other direction: what choosing a mode stores. The two flags are never both set here;
    // alwaysOn stores { true, false } and enabled stores { false, true }.
    struct Choice {
        Mode mode;
        bool alwaysOn;
        bool onDemandEnabled;
    };
    reset();
    // The tunnel host the start at login runs.
    qputenv("KELVRA_SYSTEM_BIN", kelvraSystemProgram().toUtf8());
    // A profile exists but the tunnel is down, so the choices below can be stored while the
    // scripted control records whatever would be sent to a tunnel.
    ScriptedTunnelControl door;
    door.setHasProfileNow(true);
    door.setStatusNow(TunnelStatus::disconnected);
    auto* page = openPage(door);
    // Disabled comes last on purpose for the check of the login start: it has to be there after
    // the first two choices and gone again after the third.
    for (const Choice& choice : { Choice { Mode::alwaysOn, true, false }, Choice { Mode::enabled, false, true }, Choice { Mode::disabled, false, false } }) {
        SCOPED_TRACE(int(choice.mode));
        choose(page, QStringLiteral("kelvra.settings.onDemand.mode"), int(choice.mode));
        // Choosing only begins the write, which ends later on the event loop. Reading the
        // preferences before the count of pending writes is back at zero could still see the old
        // pair.
        ASSERT_TRUE(waitUntil([&] { return page->model()->pendingWrites() == 0; }));
        EXPECT_EQ(SharedPreferences::alwaysOn.get(), choice.alwaysOn);
        EXPECT_EQ(SharedPreferences::onDemandEnabled.get(), choice.onDemandEnabled);
        // While on-demand is on, the tunnel host starts at login without the window.
        EXPECT_EQ(OnDemandLoginStart::installed().has_value(), choice.mode != Mode::disabled);
    }
    // Disconnected: nothing is sent and nothing is said.
    EXPECT_TRUE(door.onDemandUpdates().isEmpty());
    EXPECT_FALSE(page->model()->hasAlert());

    // From here on a choice is also sent to the tunnel. The last choice above was disabled, so
    // alwaysOn is a real change. The wait between the choices keeps the order of the two updates
    // certain.
    door.setStatusNow(TunnelStatus::connected);
    choose(page, QStringLiteral("kelvra.settings.onDemand.mode"), int(Mode::alwaysOn));
    ASSERT_TRUE(waitUntil([&] { return page->model()->pendingWrites() == 0; }));
    choose(page, QStringLiteral("kelvra.settings.onDemand.mode"), int(Mode::enabled));
    ASSERT_TRUE(waitUntil([&] { return page->model()->pendingWrites() == 0; }));
    // A tunnel on its way down counts as not connected: disabled is stored but not sent, so the
    // list below stays at two updates instead of three.
    door.setStatusNow(TunnelStatus::disconnecting);
    choose(page, QStringLiteral("kelvra.settings.onDemand.mode"), int(Mode::disabled));
    ASSERT_TRUE(waitUntil([&] { return page->model()->pendingWrites() == 0; }));
    // Each pair is on-demand in effect, then alwaysOn. Choosing alwaysOn sends { true, true }
    // although onDemandEnabled is stored as false; choosing enabled sends { true, false }.
    EXPECT_EQ(door.onDemandUpdates(), (QList<std::pair<bool, bool>> { { true, true }, { true, false } }));
    delete page;
    reset();
}

// The choice is stored first and sent to the tunnel afterwards. When the sending fails the user is
// told, but the stored mode is not rolled back, so alwaysOn still reads true.
TEST(OnDemandRules, AFailedUpdateOfTheTunnelSaysSo)
{
    reset();
    ScriptedTunnelControl door;
    door.setHasProfileNow(true);
    door.setStatusNow(TunnelStatus::connected);
    // The control is scripted to throw this error from the named call. The name must match the one
    // the control uses, or the update succeeds and the wait for the alert runs out.
    door.failWith(QStringLiteral("updateOnDemandRules"), std::make_exception_ptr(DomainError(QStringLiteral("Test"), 1, QStringLiteral("no host"))));
    auto* page = openPage(door);
    choose(page, QStringLiteral("kelvra.settings.onDemand.mode"), int(Mode::alwaysOn));
    ASSERT_TRUE(waitUntil([&] { return page->model()->hasAlert(); }));
    EXPECT_EQ(page->model()->alert()->title, QStringLiteral("Failed to update on-demand rules"));
    EXPECT_TRUE(SharedPreferences::alwaysOn.get());
    page->model()->setAlert(std::nullopt);
    delete page;
    reset();
}

// The login start is written to disk apart from the preferences. Its failure raises an alert of
// its own and leaves both the stored flag and the mode shown on the page as the user chose them.
TEST(OnDemandRules, AStartAtLoginThatCannotBeWrittenSaysSoAndTheModeStays)
{
    reset();
    ScriptedTunnelControl door;
    auto* page = openPage(door);
    // A file where the folders of both kinds of start should be.
    for (const QString& path : { OnDemandLoginStart::unitPath(), OnDemandLoginStart::entryPath() }) {
        // The folder is deleted, its parent is made again, and an empty regular file takes the
        // folder's name. Creating the folder then fails, and so does writing into it. This works
        // whatever user runs the test, where removing write permission would not stop root.
        const QString folder = QFileInfo(path).absolutePath();
        QDir(folder).removeRecursively();
        QDir().mkpath(QFileInfo(folder).absolutePath());
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    choose(page, QStringLiteral("kelvra.settings.onDemand.mode"), int(Mode::enabled));
    ASSERT_TRUE(waitUntil([&] { return page->model()->hasAlert(); }));
    EXPECT_EQ(page->model()->alert()->title, QStringLiteral("Failed to update login items"));
    EXPECT_TRUE(SharedPreferences::onDemandEnabled.get());
    EXPECT_EQ(page->model()->mode(), Mode::enabled);
    delete page;
    // Takes the blocking files away again; otherwise later tests in this process could not write a
    // login start either. The path is a file at this point, which is why QFile::remove is enough.
    for (const QString& path : { OnDemandLoginStart::unitPath(), OnDemandLoginStart::entryPath() }) {
        QFile::remove(QFileInfo(path).absolutePath());
    }
    reset();
}

// ---- Summaries ----

TEST(OnDemandRules, Summaries)
{
    // A row pairs a rule with the exact line shown for it, so a change in wording, order or
    // separator shows up here.
    struct Case {
        const char* name;
        OnDemandRule rule;
        QString summary;
    };
    // At most two SSIDs are named and the rest are counted: five give "a, b +3", three give "a, b
    // +1", two give no count. With neither a condition nor connection rules to count, the line
    // reads "All networks".
    const Case cases[] = {
        { "no conditions", OnDemandRule(), QStringLiteral("All networks") },
        { "five SSIDs", ruleWith([](OnDemandRule& r) { r.ssidMatch = { "a", "b", "c", "d", "e" }; }), QStringLiteral("SSID: a, b +3") },
        { "two SSIDs", ruleWith([](OnDemandRule& r) { r.ssidMatch = { "a", "b" }; }), QStringLiteral("SSID: a, b") },
        { "three SSIDs", ruleWith([](OnDemandRule& r) { r.ssidMatch = { "a", "b", "c" }; }), QStringLiteral("SSID: a, b +1") },
        { "SSID and probe", ruleWith([](OnDemandRule& r) {
              // Parts are joined by a middle dot, U+00B7. A probe URL is only mentioned, not
              // quoted, while the SSID is shown by name.
              r.ssidMatch = { "home" };
              r.probeURL = QStringLiteral("http://probe.example.com/");
          }),
            QStringLiteral("SSID: home \u00B7 Probe URL") },
        { "Wi-Fi first", ruleWith([](OnDemandRule& r) {
              r.interfaceTypeMatch = OnDemandRuleInterfaceType::wifi;
              r.dnsSearchDomainMatch = { "corp" };
              r.dnsServerAddressMatch = { "10.0.0.1" };
          }),
            QStringLiteral("Wi-Fi \u00B7 DNS Domain \u00B7 DNS Server") },
        { "evaluate with two connection rules", ruleWith([](OnDemandRule& r) {
              // The number of connection rules is part of the summary only for the
              // evaluateConnection action. Here it stands alone, so "All networks" gives way to it
              // even though no network condition is set.
              r.action = OnDemandRuleAction::evaluateConnection;
              r.connectionRules = { EvaluateConnectionRule(), EvaluateConnectionRule() };
          }),
            QStringLiteral("2 connection rule(s)") },
        { "another action never counts them", ruleWith([](OnDemandRule& r) {
              // The same two connection rules under connect are left out. A rule can therefore
              // carry them over a change of action without the row claiming that they apply.
              r.action = OnDemandRuleAction::connect;
              r.connectionRules = { EvaluateConnectionRule(), EvaluateConnectionRule() };
          }),
            QStringLiteral("All networks") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OnDemandRulesViewModel::ruleSummary(c.rule), c.summary);
    }
}

// ---- Checks ----

TEST(OnDemandRules, ProbeURLsAndAddresses)
{
    struct Probe {
        const char* text;
        bool valid;
    };
    for (const Probe& probe : { Probe { "", true }, Probe { "http://example.com/probe", true }, Probe { "HTTPS://example.com", true },
             Probe { "ftp://example.com", false }, Probe { "example.com", false }, Probe { "http//x", false }, Probe { " http://x", false } }) {
        SCOPED_TRACE(probe.text);
        EXPECT_EQ(OnDemandInputChecks::isProbeURLValid(QString::fromUtf8(probe.text)), probe.valid);
    }
    // A bare IPv4 or IPv6 address is wanted. Four parts are needed, so "1.2.3" fails, and 256 is
    // over the limit of 255 for one part. Ports, square brackets, prefix lengths and host names
    // are refused as well.
    struct Address {
        const char* text;
        bool valid;
    };
    for (const Address& address : { Address { "1.1.1.1", true }, Address { "::1", true }, Address { "2001:db8::53", true },
             Address { "1.2.3", false }, Address { "1.2.3.256", false }, Address { "1.1.1.1:53", false }, Address { "[::1]", false },
             Address { "10.0.0.0/8", false }, Address { "dns.example.com", false } }) {
        SCOPED_TRACE(address.text);
        EXPECT_EQ(OnDemandInputChecks::isValidIPAddress(QString::fromUtf8(address.text)), address.valid);
    }
}

// Runs the same editor as new and as edit, which differ in title and button text but share the
// probe check. The button follows the text while it is typed, so no save has to be tried to see
// the error.
TEST(OnDemandRuleEditView, AnInvalidProbeURLDisablesCreateAndSave)
{
    for (const bool isNew : { true, false }) {
        SCOPED_TRACE(isNew ? "new" : "edit");
        // Collects what the editor hands over, so the test can show both that one rule arrives and
        // what it holds.
        QList<OnDemandRule> saved;
        OnDemandRuleEditView editor(OnDemandRule(), [&](OnDemandRule rule) { saved.append(rule); }, isNew);
        editor.show();
        auto* confirm = editor.findChild<QPushButton*>(QStringLiteral("kelvra.settings.onDemandRule.confirm"));
        EXPECT_EQ(confirm->text(), isNew ? QStringLiteral("Create") : QStringLiteral("Save"));
        EXPECT_EQ(editor.windowTitle(), isNew ? QStringLiteral("New Rule") : QStringLiteral("Edit Rule"));
        auto* probe = editor.findChild<QLineEdit*>(QStringLiteral("kelvra.settings.onDemandRule.probeURL"));
        auto* error = editor.findChild<QLabel*>(QStringLiteral("kelvra.settings.onDemandRule.probeURL.error"));
        for (const char* text : { "ftp://x", "example.com", "http//x" }) {
            // keyClicks types at the cursor and does not replace, so the text of the round before
            // has to go first.
            probe->clear();
            QTest::keyClicks(probe, QString::fromLatin1(text));
            EXPECT_FALSE(confirm->isEnabled()) << text;
            EXPECT_TRUE(error->isVisible()) << text;
        }
        // The pictures do not depend on the outer loop, so they are taken in one of its two
        // passes. These editors get an empty callback, which is fine as long as nobody confirms
        // them.
        if (isNew) {
            for (const QString& language : LanguageScope::renderLanguages()) {
                LanguageScope scope(language);
                OnDemandRuleEditView localized(ruleWith([](OnDemandRule& r) { r.probeURL = QStringLiteral("ftp://x"); }), {}, true);
                localized.resize(520, 640);
                savePicture(&localized, QStringLiteral("on-demand-rule-invalid-probe-") + language);
            }
        }
        probe->clear();
        // An upper-case scheme is accepted and then saved exactly as typed; the check does not
        // rewrite the user's text.
        QTest::keyClicks(probe, QStringLiteral("HTTP://probe.example.com"));
        EXPECT_TRUE(confirm->isEnabled());
        EXPECT_FALSE(error->isVisible());
        confirm->click();
        ASSERT_EQ(saved.size(), 1);
        EXPECT_EQ(saved[0].probeURL, QStringLiteral("HTTP://probe.example.com"));
    }
}

// ---- List edits ----

TEST(OnDemandRules, AddMoveEditAndDeletePersist)
{
    reset();
    SharedPreferences::onDemandEnabled.set(true);
    ScriptedTunnelControl door;
    auto* page = openPage(door);
    ASSERT_NE(page->findChild<QLabel*>(QStringLiteral("kelvra.settings.onDemand.rules.empty")), nullptr);
    // The pictures come from separate pages on the same stored state, opened while the language is
    // switched. The page under test stays open in its own language and keeps its widgets.
    for (const QString& language : LanguageScope::renderLanguages()) {
        LanguageScope scope(language);
        auto* localized = openPage(door);
        savePicture(localized, QStringLiteral("on-demand-enabled-empty-") + language);
        delete localized;
    }

    // Add through the editor: three rules.
    for (const char* ssid : { "first", "second", "third" }) {
        page->findChild<QAbstractButton*>(QStringLiteral("kelvra.settings.onDemand.rules.add"))->click();
        // The sheet opens through the event loop, so it has to run before openEditor can find the
        // editor.
        settle();
        auto* editor = openEditor<OnDemandRuleEditView>();
        ASSERT_NE(editor, nullptr);
        auto* ssids = editor->findChild<StringListSection*>(QStringLiteral("kelvra.settings.onDemandRule.ssid"));
        // The string list starts closed. The header click opens it, as a user would have to before
        // typing an SSID.
        ssids->header()->click();
        QTest::keyClicks(ssids->addRow()->field(), QString::fromLatin1(ssid));
        // Return turns the typed text into an entry. Confirming without it would leave the SSID in
        // the field instead of the list.
        QTest::keyClick(ssids->addRow()->field(), Qt::Key_Return);
        editor->findChild<QPushButton*>(QStringLiteral("kelvra.settings.onDemandRule.confirm"))->click();
        settle();
    }
    // Both conditions are needed: no write under way, and all three rules stored. The stored list
    // is now first, second, third.
    ASSERT_TRUE(waitUntil([&] { return page->model()->pendingWrites() == 0 && SharedPreferences::onDemandRules.get().size() == 3; }));
    // Move the last to the top, delete the middle one.
    auto* last = page->findChild<OnDemandRuleRow*>(QStringLiteral("kelvra.settings.onDemand.rules.row.2"));
    ASSERT_NE(last, nullptr);
    QMenu* menu = last->makeMenu();
    // Two steps up bring the last rule to the top. Step 0 moves row 2: first, third, second. Step
    // 1 moves row 1: third, first, second.
    for (int step = 0; step < 2; ++step) {
        // Rows are named by position, not by rule, so the row is looked up again in each step: row
        // 2 at first, then row 1, where the moved rule now stands.
        last = page->findChild<OnDemandRuleRow*>(QStringLiteral("kelvra.settings.onDemand.rules.row.%1").arg(2 - step));
        menu = last->makeMenu();
        // The names of menu actions begin with the row's own object name, which is why the row and
        // its menu have to be taken from the same lookup.
        menu->findChild<QAction*>(last->objectName() + QStringLiteral(".moveUp"))->trigger();
        settle();
    }
    ASSERT_TRUE(waitUntil([&] { return page->model()->pendingWrites() == 0; }));
    // Row 1 now holds "first". Deleting it leaves third, second.
    auto* middle = page->findChild<OnDemandRuleRow*>(QStringLiteral("kelvra.settings.onDemand.rules.row.1"));
    middle->makeMenu()->findChild<QAction*>(middle->objectName() + QStringLiteral(".delete"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return page->model()->pendingWrites() == 0; }));
    QStringList firstSSIDs;
    for (const OnDemandRule& rule : SharedPreferences::onDemandRules.get()) {
        // value(0) gives an empty string for a rule without SSIDs, so a wrong result ends in a
        // readable comparison and not in an index out of range.
        firstSSIDs << rule.ssidMatch.value(0);
    }
    EXPECT_EQ(firstSSIDs, (QStringList { QStringLiteral("third"), QStringLiteral("second") }));

    // An edit replaces its entry in place.
    page->findChild<OnDemandRuleRow*>(QStringLiteral("kelvra.settings.onDemand.rules.row.1"))->click();
    settle();
    auto* editor = openEditor<OnDemandRuleEditView>();
    ASSERT_NE(editor, nullptr);
    // Index 2 is the Wi-Fi entry of this picker, as the stored rule shows below. Only the
    // interface is changed, so the SSID "second" must come through the edit untouched.
    choose(editor, QStringLiteral("kelvra.settings.onDemandRule.interfaceType"), 2);
    editor->findChild<QPushButton*>(QStringLiteral("kelvra.settings.onDemandRule.confirm"))->click();
    ASSERT_TRUE(waitUntil([&] { return page->model()->pendingWrites() == 0; }));
    const QList<OnDemandRule> stored = SharedPreferences::onDemandRules.get();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[1].interfaceTypeMatch, OnDemandRuleInterfaceType::wifi);
    EXPECT_EQ(stored[1].ssidMatch, QStringList { QStringLiteral("second") });
    EXPECT_FALSE(page->model()->hasAlert());
    delete page;

    // Leaving and coming back shows what was stored.
    auto* again = openPage(door);
    // The whole rules are compared, not just their SSIDs, so loading has to bring back the same
    // values that were stored.
    EXPECT_EQ(again->model()->rules(), stored);
    for (const QString& language : LanguageScope::renderLanguages()) {
        LanguageScope scope(language);
        auto* localized = openPage(door);
        savePicture(localized, QStringLiteral("on-demand-enabled-rules-") + language);
        delete localized;
    }
    delete again;
    reset();
}

// Three edits follow one another without waiting for the writes between them. In the end the
// stored list has to equal the one on the page, and the overlap must not be taken for a failed
// save.
TEST(OnDemandRules, QuickEditsEndStoredAsShownWithoutAlarm)
{
    reset();
    SharedPreferences::onDemandEnabled.set(true);
    ScriptedTunnelControl door;
    door.setHasProfileNow(true);
    door.setStatusNow(TunnelStatus::connected);
    // Holds the update to the tunnel open, so that an edit which reaches that point stays
    // unfinished while the next ones come in. Without the hold the edits might finish one by one
    // and never overlap.
    door.hold(QStringLiteral("updateOnDemandRules"));
    auto* page = openPage(door);
    OnDemandRulesViewModel* model = page->model();
    // QCoro tasks start running when they are called, so the three edits begin in this order with
    // no await. The variables exist only to keep the returned tasks from being discarded.
    [[maybe_unused]] auto first = model->addRule(ruleWith([](OnDemandRule& r) { r.ssidMatch = { "one" }; }));
    [[maybe_unused]] auto second = model->addRule(ruleWith([](OnDemandRule& r) { r.ssidMatch = { "two" }; }));
    // The move names index 1, which exists only once the second add is in the list. It turns one,
    // two into two, one.
    [[maybe_unused]] auto third = model->moveRule(1, 0);
    settle();
    door.release(QStringLiteral("updateOnDemandRules"));
    // Releasing lets the held updates go on; the comparison makes sense only after the last write
    // has ended.
    ASSERT_TRUE(waitUntil([&] { return model->pendingWrites() == 0; }));
    EXPECT_EQ(SharedPreferences::onDemandRules.get(), model->rules());
    EXPECT_EQ(model->rules().first().ssidMatch, QStringList { QStringLiteral("two") });
    EXPECT_FALSE(model->hasAlert());
    delete page;
    reset();
}

// A save counts as done only when the list read back equals the list written. This replaces the
// read with one that does not see the write, and keeps the rest of the standard environment.
TEST(OnDemandRules, AReadBackUnlikeTheWriteIsAFailedSave)
{
    reset();
    SharedPreferences::onDemandEnabled.set(true);
    ScriptedTunnelControl door;
    door.setHasProfileNow(true);
    door.setStatusNow(TunnelStatus::connected);
    OnDemandRulesViewModel::Environment environment = OnDemandRulesViewModel::Environment::standard();
    bool loaded = false;
    // The function refers to a local of this test, so the page that holds a copy of it has to be
    // deleted before the test ends.
    environment.readRules = [&]() -> QCoro::Task<QList<OnDemandRule>> {
        // The first read is the load; every read-back after it comes back empty.
        if (!loaded) {
            loaded = true;
            co_return QList<OnDemandRule>();
        }
        co_return QList<OnDemandRule>();
    };
    auto* page = openPage(door, environment);
    [[maybe_unused]] auto task = page->model()->addRule(OnDemandRule());
    // One rule was written and none is read back, so the save is reported as failed. The tunnel is
    // connected but gets no update, since rules that were not confirmed are not sent. The page
    // keeps the rule, so the user's input is not lost.
    ASSERT_TRUE(waitUntil([&] { return page->model()->hasAlert(); }));
    EXPECT_EQ(page->model()->alert()->message, QStringLiteral("Failed to save rules"));
    EXPECT_TRUE(door.onDemandUpdates().isEmpty());
    EXPECT_EQ(page->model()->rules().size(), 1);
    page->model()->setAlert(std::nullopt);
    delete page;
    reset();
}

// The editor works on its own copy of the rule, and the callback is the only way out of it.
// Changes saved in the nested connection editor reach that copy, and Cancel drops them all
// together.
TEST(OnDemandRuleEditView, CancelLeavesThePageRuleUnchanged)
{
    OnDemandRule original = ruleWith([](OnDemandRule& r) {
        r.action = OnDemandRuleAction::evaluateConnection;
        EvaluateConnectionRule a;
        a.matchDomains = { QStringLiteral("a.example.com") };
        EvaluateConnectionRule b;
        // Four domains, one more than a row shows: the caption checked below stops after the
        // third.
        b.matchDomains = { QStringLiteral("b.example.com"), QStringLiteral("c.example.com"), QStringLiteral("d.example.com"),
            QStringLiteral("e.example.com") };
        b.action = EvaluateConnectionRuleAction::neverConnect;
        r.connectionRules = { a, b };
    });
    QWidget host;
    host.resize(640, 700);
    host.show();
    int saves = 0;
    OnDemandRuleEditView* editor = OnDemandRuleEditView::present(&host, original, [&](OnDemandRule) { ++saves; }, false);
    settle();
    // A QPointer becomes null when its object is deleted. The sheet may be gone after Cancel, so
    // the last check accepts either a deleted sheet or a hidden one.
    QPointer<PlatformSheet> sheet = qobject_cast<PlatformSheet*>(editor->window());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(editor->findChild<QLabel*>(QStringLiteral("kelvra.settings.onDemandRule.connectionRules.row.1.caption"))->text(),
        QStringLiteral("b.example.com, c.example.com, d.example.com"));
    savePicture(editor, QStringLiteral("on-demand-rule-evaluate-en"));
    // Add one, move one, delete one.
    editor->findChild<QAbstractButton*>(QStringLiteral("kelvra.settings.onDemandRule.connectionRules.add"))->click();
    settle();
    // The connection editor lies in a sheet of its own above the rule editor. Looking it up by
    // type finds it while the first sheet stays open.
    auto* connection = openEditor<EvaluateConnectionRuleEditView>();
    ASSERT_NE(connection, nullptr);
    auto* domain = connection->findChild<StringListAddRow*>(QStringLiteral("kelvra.settings.connectionRule.domains.addRow"));
    QTest::keyClicks(domain->field(), QStringLiteral("new.example.com"));
    QTest::keyClick(domain->field(), Qt::Key_Return);
    connection->findChild<QPushButton*>(QStringLiteral("kelvra.settings.connectionRule.save"))->click();
    settle();
    // The nested Save has already changed the working copy, though nothing has been handed to the
    // page. The order is now a, b, new.
    EXPECT_EQ(editor->rule().connectionRules.size(), 3);
    auto* row = editor->findChild<OnDemandRuleRow*>(QStringLiteral("kelvra.settings.onDemandRule.connectionRules.row.2"));
    // Moves the new rule from row 2 to row 1: a, new, b. Deleting row 0 then leaves new, b.
    row->makeMenu()->findChild<QAction*>(row->objectName() + QStringLiteral(".moveUp"))->trigger();
    settle();
    row = editor->findChild<OnDemandRuleRow*>(QStringLiteral("kelvra.settings.onDemandRule.connectionRules.row.0"));
    row->makeMenu()->findChild<QAction*>(row->objectName() + QStringLiteral(".delete"))->trigger();
    settle();
    EXPECT_EQ(editor->rule().connectionRules.size(), 2);
    // Two rules again, as many as at the start, so the size alone would not prove a change. The
    // comparison shows that there really is something for Cancel to throw away.
    EXPECT_NE(editor->rule(), original);
    editor->findChild<QPushButton*>(QStringLiteral("kelvra.settings.onDemandRule.cancel"))->click();
    settle();
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(!sheet || !sheet->isVisible());
}

// Two runs over the same stored state. In the first the reset throws: the page keeps its mode,
// stops loading and sends nothing. In the second the standard reset works, the page reloads, and
// the defaults are sent to the connected tunnel.
TEST(OnDemandRules, ResetFailsOrReloadsThenAppliesTheDefaults)
{
    reset();
    SharedPreferences::alwaysOn.set(true);
    SharedPreferences::onDemandRules.set({ OnDemandRule() });
    ScriptedTunnelControl door;
    door.setHasProfileNow(true);
    door.setStatusNow(TunnelStatus::connected);
    OnDemandRulesViewModel::Environment failing = OnDemandRulesViewModel::Environment::standard();
    failing.reset = []() -> QCoro::Task<void> {
        throw DomainError(QStringLiteral("Test"), 1, QStringLiteral("the database is locked"));
        // Never reached, but it makes the lambda a coroutine. The error is then kept in the task
        // and thrown where the task is awaited, as with a real failure, instead of at the call.
        co_return;
    };
    auto* page = openPage(door, failing);
    page->findChild<QAbstractButton*>(QStringLiteral("kelvra.settings.onDemand.reset"))->click();
    ASSERT_TRUE(waitUntil([&] { return page->model()->hasAlert(); }));
    EXPECT_EQ(page->model()->alert()->title, QStringLiteral("Failed to reset on-demand rules"));
    // A failed reset must also end the loading state, or the page would stay busy behind the
    // alert.
    EXPECT_FALSE(page->model()->isLoading());
    EXPECT_EQ(page->model()->mode(), Mode::alwaysOn);
    EXPECT_TRUE(door.onDemandUpdates().isEmpty());
    page->model()->setAlert(std::nullopt);
    delete page;

    page = openPage(door);
    int loadings = 0;
    // Connected after the first load has ended, and counting only the changes to true, so the
    // count covers the reset alone. One means that the page reloaded once.
    QObject::connect(page->model(), &BaseViewModel::isLoadingChanged, page, [&] { loadings += page->model()->isLoading() ? 1 : 0; });
    page->findChild<QAbstractButton*>(QStringLiteral("kelvra.settings.onDemand.reset"))->click();
    // The update is sent after the reload, so its arrival also means that the mode and rules
    // checked below are settled.
    ASSERT_TRUE(waitUntil([&] { return !door.onDemandUpdates().isEmpty(); }));
    EXPECT_EQ(loadings, 1);
    EXPECT_EQ(page->model()->mode(), Mode::disabled);
    EXPECT_TRUE(page->model()->rules().isEmpty());
    // The restored mode, read before it was applied.
    EXPECT_EQ(door.onDemandUpdates(), (QList<std::pair<bool, bool>> { { false, false } }));
    EXPECT_FALSE(SharedPreferences::alwaysOn.get());
    EXPECT_TRUE(SharedPreferences::onDemandRules.get().isEmpty());
    delete page;
}

// The rule list belongs to the enabled mode. In the other two its section is not merely hidden but
// absent from the page, while the reset button is there in both.
TEST(OnDemandRules, PagesInEachMode)
{
    for (const Mode mode : { Mode::disabled, Mode::alwaysOn }) {
        reset();
        // After the reset onDemandEnabled is off, so this one flag decides between the two modes.
        SharedPreferences::alwaysOn.set(mode == Mode::alwaysOn);
        ScriptedTunnelControl door;
        for (const QString& language : LanguageScope::renderLanguages()) {
            LanguageScope scope(language);
            auto* page = openPage(door);
            EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("kelvra.settings.onDemand.rules")), nullptr);
            ASSERT_NE(page->findChild<QWidget*>(QStringLiteral("kelvra.settings.onDemand.reset")), nullptr);
            savePicture(page, QStringLiteral("on-demand-%1-%2").arg(mode == Mode::disabled ? QStringLiteral("disabled") : QStringLiteral("always-on"), language));
            delete page;
        }
    }
    reset();
}

// Without NetworkManager the page says that rules cannot see the network; with it, nothing.
TEST(OnDemandRules, ANoticeWhileNetworkManagerDoesNotAnswer)
{
    reset();
    SharedPreferences::onDemandEnabled.set(true);
    SharedPreferences::onDemandRules.set({ ruleWith([](OnDemandRule& r) { r.ssidMatch = { QStringLiteral("Office") }; }) });
    ScriptedTunnelControl door;
    for (const bool answers : { false, true }) {
        OnDemandRulesViewModel::Environment environment = OnDemandRulesViewModel::Environment::standard();
        // The answer is captured by value, so the environment's copy of the function does not
        // depend on the loop variable.
        environment.networkManagerAnswers = [answers]() -> QCoro::Task<bool> { co_return answers; };
        // With NetworkManager answering there is no notice to translate or to take a picture of,
        // so English alone is enough.
        for (const QString& language : answers ? QStringList { QStringLiteral("en") } : LanguageScope::renderLanguages()) {
            SCOPED_TRACE((language + (answers ? QStringLiteral(" answers") : QStringLiteral(" missing"))).toStdString());
            LanguageScope scope(language);
            auto* page = openPage(door, environment);
            // The question is asked once the form shows.
            ASSERT_TRUE(waitUntil([&] { return page->model()->networkManagerMissing() == !answers; }));
            // Looked up after the wait, because the label exists only while NetworkManager is
            // missing; with an answer the lookup has to give null.
            auto* notice = page->findChild<QLabel*>(QStringLiteral("kelvra.settings.onDemand.networkManager.text"));
            if (answers) {
                EXPECT_EQ(notice, nullptr);
            } else {
                ASSERT_NE(notice, nullptr);
                // The English wording is fixed here. For the other languages it is enough that the
                // text begins differently, which shows that it was translated without tying the
                // test to a translation.
                if (language == QLatin1String("en")) {
                    EXPECT_TRUE(notice->text().startsWith(QLatin1String("On-demand connection needs NetworkManager"))) << notice->text().toStdString();
                } else {
                    EXPECT_FALSE(notice->text().startsWith(QLatin1String("On-demand"))) << notice->text().toStdString();
                }
                savePicture(page, QStringLiteral("on-demand-without-networkmanager-") + language);
            }
            delete page;
        }
    }
    reset();
}

// ---- String list ----

TEST(StringListSection, AddAndRemoveRules)
{
    // The same word in two Unicode spellings: é as U+00E9, and e followed by the combining accent
    // U+0301. They look alike but differ code unit by code unit, so a plain string comparison
    // would keep both.
    const QString composed = QStringLiteral("caf\u00E9");
    const QString decomposed = QStringLiteral("cafe\u0301");
    struct Case {
        const char* name;
        QStringList items;
        QString input;
        QStringList after;
    };
    // Input is trimmed first, and blanks alone leave nothing to add. Case matters, since
    // "Example.com" joins "example.com", but a different Unicode spelling does not. When an entry
    // is already there, the existing spelling stays.
    const Case cases[] = {
        { "trimmed", {}, QStringLiteral("  example.com \n"), { QStringLiteral("example.com") } },
        { "blanks add nothing", { QStringLiteral("a") }, QStringLiteral("   "), { QStringLiteral("a") } },
        { "other case is another entry", { QStringLiteral("example.com") }, QStringLiteral("Example.com"),
            { QStringLiteral("example.com"), QStringLiteral("Example.com") } },
        { "same entry once", { QStringLiteral("example.com") }, QStringLiteral("example.com"), { QStringLiteral("example.com") } },
        { "composed and decomposed are one", { composed }, decomposed, { composed } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StringListSection section(QStringLiteral("Domains"), QStringLiteral("Add domain"), c.items, QStringLiteral("list"));
        section.show();
        section.header()->click();
        // Typed as a whole: the test's key events know only ASCII.
        section.addRow()->field()->setText(c.input);
        // This holds for the row of blanks too: the button asks whether the field has text, and
        // trimming comes only when the entry is added.
        EXPECT_TRUE(section.addRow()->addButton()->isEnabled());
        QTest::keyClick(section.addRow()->field(), Qt::Key_Return);
        EXPECT_EQ(section.items(), c.after);
        // The field is emptied whether or not an entry was added, so a duplicate or a row of
        // blanks does not stay behind. With the field empty the button is off again.
        EXPECT_TRUE(section.addRow()->field()->text().isEmpty());
        EXPECT_FALSE(section.addRow()->addButton()->isEnabled());
    }
    // Removal goes by value and takes all equal entries: a, b, a without a leaves just b.
    EXPECT_EQ(StringListEditing::removed({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a") }, QStringLiteral("a")),
        QStringList { QStringLiteral("b") });

    // An empty list shows no count rather than a zero, and like a filled one it starts closed.
    StringListSection empty(QStringLiteral("SSID Match"), QStringLiteral("Add SSID"), {}, QStringLiteral("empty"));
    empty.show();
    EXPECT_FALSE(empty.count()->isVisible());
    EXPECT_FALSE(empty.isExpanded());
    StringListSection three(QStringLiteral("SSID Match"), QStringLiteral("Add SSID"), { "home", "office", "cafe" }, QStringLiteral("three"));
    three.resize(420, 60);
    three.show();
    EXPECT_EQ(three.count()->text(), QStringLiteral("3"));
    // The spy is in place before the header is clicked, so the single signal counted below comes
    // from the removal. Opening the section is not a change.
    QSignalSpy changes(&three, &StringListSection::changed);
    savePicture(&three, QStringLiteral("string-list-closed-en"));
    three.header()->click();
    three.resize(420, 200);
    // Entry buttons are numbered from zero, so entry 1 is "office".
    three.findChild<QAbstractButton*>(QStringLiteral("three.entry.1.remove"))->click();
    EXPECT_EQ(three.items(), (QStringList { QStringLiteral("home"), QStringLiteral("cafe") }));
    EXPECT_EQ(changes.count(), 1);
    savePicture(&three, QStringLiteral("string-list-open-en"));
    for (const QString& language : { QStringLiteral("ar"), QStringLiteral("ja") }) {
        LanguageScope scope(language);
        StringListSection localized(QStringLiteral("SSID Match"), QStringLiteral("Add SSID"), { "home", "office" }, QStringLiteral("l"));
        localized.resize(420, 200);
        localized.header()->click();
        savePicture(&localized, QStringLiteral("string-list-open-") + language);
    }
}

// ---- Evaluate-connection editor ----

TEST(EvaluateConnectionRuleEditView, DNSServersDomainsAndSave)
{
    // One editor is used from the first keystroke to Save, so the steps build on each other: a
    // domain, the DNS servers, an invalid probe, the change of action, and the repaired probe.
    QList<EvaluateConnectionRule> saved;
    EvaluateConnectionRule rule;
    EvaluateConnectionRuleEditView editor(rule, [&](EvaluateConnectionRule r) { saved.append(r); });
    editor.resize(440, 600);
    editor.show();
    auto* save = editor.findChild<QPushButton*>(QStringLiteral("kelvra.settings.connectionRule.save"));
    // A rule without a domain would match nothing, so Save stays off until the first domain is in
    // the list.
    EXPECT_FALSE(save->isEnabled());
    auto* domains = editor.findChild<StringListAddRow*>(QStringLiteral("kelvra.settings.connectionRule.domains.addRow"));
    EXPECT_EQ(domains->field()->placeholderText(), QStringLiteral("Add domain (e.g., example.com)"));
    QTest::keyClicks(domains->field(), QStringLiteral("example.com"));
    QTest::keyClick(domains->field(), Qt::Key_Return);
    EXPECT_TRUE(save->isEnabled());

    auto* servers = editor.findChild<StringListAddRow*>(QStringLiteral("kelvra.settings.connectionRule.dnsServers.addRow"));
    auto* error = editor.findChild<QLabel*>(QStringLiteral("kelvra.settings.connectionRule.dnsServers.error"));
    struct Case {
        const char* text;
        bool accepted;
    };
    for (const Case& c : { Case { "1.2.3", false }, Case { "1.2.3.300", false }, Case { "1.1.1.1:53", false }, Case { "[::1]", false },
             Case { "10.0.0.0/8", false }, Case { "dns.example.com", false }, Case { "  9.9.9.9 ", true }, Case { "::1", true } }) {
        SCOPED_TRACE(c.text);
        // A refused address stays in the field, so it has to be cleared before the next one is
        // typed.
        servers->field()->clear();
        QTest::keyClicks(servers->field(), QString::fromLatin1(c.text));
        QTest::keyClick(servers->field(), Qt::Key_Return);
        // The outcome shows in two places. A refusal brings the message and leaves the text there
        // to be corrected; an accepted address hides the message and empties the field.
        EXPECT_EQ(error->isVisible(), !c.accepted);
        EXPECT_EQ(servers->field()->text().isEmpty(), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(error->text(), QStringLiteral("Invalid IP address"));
        }
        if (QString::fromLatin1(c.text) == QStringLiteral("1.2.3")) {
            savePicture(&editor, QStringLiteral("connection-rule-dns-error-en"));
        }
    }
    EXPECT_EQ(editor.rule().dnsServers, (QStringList { QStringLiteral("9.9.9.9"), QStringLiteral("::1") }));
    // A duplicate clears the field and the message and changes nothing.
    QTest::keyClicks(servers->field(), QStringLiteral("1.2.3"));
    // Brings the error message back first; otherwise the duplicate below could not show that it
    // clears it.
    QTest::keyClick(servers->field(), Qt::Key_Return);
    ASSERT_TRUE(error->isVisible());
    servers->field()->clear();
    QTest::keyClicks(servers->field(), QStringLiteral("9.9.9.9"));
    QTest::keyClick(servers->field(), Qt::Key_Return);
    EXPECT_FALSE(error->isVisible());
    EXPECT_TRUE(servers->field()->text().isEmpty());
    EXPECT_EQ(editor.rule().dnsServers.size(), 2);
    savePicture(&editor, QStringLiteral("connection-rule-connect-en"));

    // An invalid probe keeps Save off, also once never-connect hides it; the values stay.
    auto* probe = editor.findChild<QLineEdit*>(QStringLiteral("kelvra.settings.connectionRule.probeURL"));
    // The domain is still there, so the probe alone is what turns Save off here.
    QTest::keyClicks(probe, QStringLiteral("ftp://probe"));
    EXPECT_FALSE(save->isEnabled());
    // Index 1 is never-connect, as the saved rule shows at the end. The DNS servers and the probe
    // have no use under it, so both sections are hidden.
    choose(&editor, QStringLiteral("kelvra.settings.connectionRule.action"), 1);
    EXPECT_FALSE(editor.findChild<QWidget*>(QStringLiteral("kelvra.settings.connectionRule.dnsServers"))->isVisible());
    EXPECT_FALSE(editor.findChild<QWidget*>(QStringLiteral("kelvra.settings.connectionRule.probe"))->isVisible());
    EXPECT_EQ(editor.findChild<QLabel*>(QStringLiteral("kelvra.settings.connectionRule.action.footer"))->text(),
        QStringLiteral("Never connect VPN for matching domains."));
    // Hiding the probe does not lift its check: the invalid text is still part of the rule and
    // would be saved with it.
    EXPECT_FALSE(save->isEnabled());
    for (const QString& language : LanguageScope::renderLanguages()) {
        LanguageScope scope(language);
        EvaluateConnectionRule never;
        never.action = EvaluateConnectionRuleAction::neverConnect;
        never.matchDomains = { QStringLiteral("example.com") };
        EvaluateConnectionRuleEditView localized(never, {});
        localized.resize(440, 520);
        savePicture(&localized, QStringLiteral("connection-rule-never-") + language);
    }
    probe->clear();
    // The probe field is still hidden. QTest hands the keys to the widget itself, so the text can
    // be repaired without changing the action back.
    QTest::keyClicks(probe, QStringLiteral("https://probe.example.com"));
    EXPECT_TRUE(save->isEnabled());
    save->click();
    ASSERT_EQ(saved.size(), 1);
    // The id goes through the editor unchanged, so the saved rule is still the one that was opened
    // and not a new one.
    EXPECT_EQ(saved[0].id, rule.id);
    EXPECT_EQ(saved[0].action, EvaluateConnectionRuleAction::neverConnect);
    // Both servers are saved although never-connect hides them, so switching the action back later
    // brings them up again.
    EXPECT_EQ(saved[0].dnsServers.size(), 2);
    EXPECT_EQ(saved[0].matchDomains, QStringList { QStringLiteral("example.com") });
}

// ---- Stored form ----

TEST(OnDemandRules, AnUnreadableStoredListReadsAsNoneAndStaysUntouched)
{
    reset();
    // Writes the raw text past the typed setter, which could not produce it. It is well-formed
    // JSON whose object is not a rule, so it is the reading of the rule that fails and not the
    // parsing.
    detail::writePreference(QStringLiteral("onDemandRules"), QStringLiteral("[{\"id\":\"not a rule\"}]"));
    EXPECT_TRUE(SharedPreferences::onDemandRules.get().isEmpty());
    ScriptedTunnelControl door;
    auto* page = openPage(door);
    EXPECT_TRUE(page->model()->rules().isEmpty());
    delete page;
    // Neither the typed read nor opening the page replaced the text with an empty list. What this
    // program cannot read stays as it was stored.
    EXPECT_EQ(detail::readPreference(QStringLiteral("onDemandRules")), QStringLiteral("[{\"id\":\"not a rule\"}]"));
    // A rule with values of different kinds, an enum, a string list, a URL and a nested connection
    // rule, goes through the stored form and has to come back equal.
    const OnDemandRule full = ruleWith([](OnDemandRule& r) {
        r.action = OnDemandRuleAction::evaluateConnection;
        r.interfaceTypeMatch = OnDemandRuleInterfaceType::ethernet;
        r.ssidMatch = { QStringLiteral("home") };
        r.probeURL = QStringLiteral("http://probe.example.com");
        EvaluateConnectionRule connection;
        connection.matchDomains = { QStringLiteral("example.com") };
        connection.dnsServers = { QStringLiteral("::1") };
        r.connectionRules = { connection };
    });
    SharedPreferences::onDemandRules.set({ full });
    EXPECT_EQ(SharedPreferences::onDemandRules.get(), QList<OnDemandRule> { full });
    reset();
}

// ---- Against the real kelvra-system ----

TEST(OnDemandWithTheHost, TheModeReachesTheRunningHost)
{
    // Names the tunnel host to run and has to be set before the tunnel connects below.
    qputenv("KELVRA_SYSTEM_BIN", kelvra::test::kelvraSystemProgram().toUtf8());
    reset();
    Profile profile;
    // The id comes first because the path of the content is derived from it. The profile is then
    // created in the store, and its content is written last.
    profile.id = ProfileManager::blocking::nextID();
    profile.name = QStringLiteral("on-demand");
    profile.path = Profile::ownContentPath(*profile.id);
    profile = ProfileManager::blocking::create(profile);
    profile.write(QStringLiteral(R"({"log":{"level":"info"},"outbounds":[{"type":"direct","tag":"direct"}]})"));
    SharedPreferences::selectedProfileID.set(*profile.id);
    // The rules are default ones and only their number matters: it appears as rules=2 in the
    // journal line expected below.
    SharedPreferences::onDemandRules.set({ OnDemandRule(), OnDemandRule() });

    ExtensionEnvironments environments;
    ExtensionTunnelControl tunnel(environments);
    await(tunnel.connect({}));
    ASSERT_TRUE(waitUntil([&] { return tunnel.hasProfile() && tunnel.status() == TunnelStatus::connected; }, std::chrono::seconds(10)));
    // Counts the journal lines that contain the text. The journal is how the test sees what the
    // host received, not just what the page sent.
    const auto count = [](const QString& text) {
        int found = 0;
        for (const QString& line : KelvraTunnelStateStore::shared().journalLines()) {
            found += line.contains(text) ? 1 : 0;
        }
        return found;
    };
    auto* page = openPage(tunnel);
    choose(page, QStringLiteral("kelvra.settings.onDemand.mode"), int(Mode::alwaysOn));
    // enabled=true stands beside stored_onDemandEnabled=false: alwaysOn alone puts on-demand into
    // effect, and the host reports the effective value next to the stored pair. A count of exactly
    // one also means that a single choice arrives once.
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("on_demand enabled=true alwaysOn=true stored_alwaysOn=true stored_onDemandEnabled=false rules=2")) == 1; },
        std::chrono::seconds(10)));
    choose(page, QStringLiteral("kelvra.settings.onDemand.mode"), int(Mode::enabled));
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("on_demand enabled=true alwaysOn=false stored_alwaysOn=false stored_onDemandEnabled=true")) == 1; },
        std::chrono::seconds(10)));
    EXPECT_FALSE(page->model()->hasAlert());
    // The mode changed twice on a running tunnel, and the connection stayed up throughout.
    EXPECT_EQ(tunnel.status(), TunnelStatus::connected);
    delete page;
    // The stop is awaited before the preferences are reset, so that the tunnel of this test does
    // not run on into whatever follows.
    await(ExtensionProfile::stopAll());
    reset();
}
