// Pictures of the editor for a person to look at (test-output/routing/appfilter-*.png): every
// state of the status panel, rule rows, candidates, the recovery section, the set-up block and
// both confirmations, in English, Arabic and Japanese.

#include "tests/routing/appfilter/MacAppFilterTestSupport.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "Library/core/FilePath.h"
#include "Library/core/Variant.h"
#include "Library/storage/KelvraAppFilterConfig.h"
#include "tests/foundation/RenderSupport.h"

#include <QFile>
#include <QScrollArea>
#include <QScrollBar>

#include <functional>

using namespace kelvra;
using namespace kelvra::test;

namespace {

// Draws the editor in a table of named states and saves one picture for each state and language.
// An entry's first step sets up what must exist when the editor opens, such as rules, candidates
// or a connection; its second step works on the open editor, where the digest for a matching host
// report can be had. The test removes the rules file and builds a new fixture for each picture, so
// states do not mix. It also checks the summary's colour and the layout direction.
struct Picture {
    // Becomes part of the picture's file name. The test also compares it with "unreadable" to
    // decide whether to write a bad rules file, so that name must change in both places.
    QString name;
    // Prepares the fixture before the editor opens.
    std::function<void(MacAppFilterFixture&)> before;
    // Acts on the open editor.
    std::function<void(MacAppFilterFixture&)> after;
    // Height given to the view before the second step runs, so scrolling already works with the
    // final size. Entries that leave it out get 1000.
    int height = 1000;
};

// Builds a host report in which the digest decides the rest: with one, the host enforces and has 0
// unattributed connections; without one, it does not enforce and has 7.
KelvraAppFilterStatus hostReport(const QString& marker, std::optional<QString> enforced, QString reason)
{
    KelvraAppFilterStatus status;
    status.loadedRulesMarker = marker;
    status.enforcedSnapshotSHA256 = enforced;
    status.enforcing = enforced.has_value();
    status.reason = std::move(reason);
    status.connectionsChecked = 1284;
    status.matchedRule = 311;
    status.notAttributed = enforced ? 0 : 7;
    return status;
}

// Saves four rules that differ in kind and condition: a desktop application, an inspected program,
// a signed program with two paths and a program that is not on disk. The order is used elsewhere:
// first() is Firefox, saved as direct, and at(1) is curl.
void someRules(MacAppFilterFixture& fixture)
{
    const QString folder = fixture.folder();
    KelvraAppFilterRule browser = handRule(QStringLiteral("Firefox"), makeProgram(folder, QStringLiteral("firefox")),
        KelvraAppFilterAction::direct);
    browser.kind = KelvraAppFilterRule::Kind::application;
    browser.bundleIdentifier = QStringLiteral("org.mozilla.firefox.desktop");
    browser.bundlePath = makeDesktopEntry(folder + QStringLiteral("/applications"), QStringLiteral("org.mozilla.firefox.desktop"),
        QStringLiteral("Firefox"), *browser.executablePath);
    // This rule goes through inspection, which needs a real file. The system's curl is taken if
    // present, otherwise a program made in the fixture's folder.
    KelvraAppFilterRule curl = inspectedProgramRule(
        QFile::exists(QStringLiteral("/usr/bin/curl")) ? QStringLiteral("/usr/bin/curl") : makeProgram(folder, QStringLiteral("curl")),
        KelvraAppFilterAction::vpn);
    KelvraAppFilterRule python = handRule(QStringLiteral("python3"), QStringLiteral("/usr/bin/python3"), KelvraAppFilterAction::block);
    // Paths and signature flags are filled in by hand, so the row does not depend on which Python
    // is installed.
    python.resolvedExecutablePaths = { QStringLiteral("/usr/bin/python3"), QStringLiteral("/usr/bin/python3.11") };
    python.signatureTrusted = true;
    python.appleSigned = true;
    // No program is made at this path, unlike for the browser, so the rule points at a missing
    // file.
    KelvraAppFilterRule gone = handRule(QStringLiteral("old-sync"), folder + QStringLiteral("/old-sync"),
        KelvraAppFilterAction::followRoutingMode);
    fixture.saveRules({ browser, curl, python, gone });
}

void someCandidates(MacAppFilterFixture& fixture)
{
    const QString folder = fixture.folder();
    const QString applications = folder + QStringLiteral("/offered");
    const auto entry = [&](const QString& id, const QString& name) {
        // section with -2, -2 takes the second part from the end as the program's name:
        // org.gnome.Evolution.desktop gives Evolution, org.telegram.desktop.desktop gives desktop
        // and thunderbird.desktop gives thunderbird.
        return KelvraAppFilterCandidate { KelvraAppFilterRule::Kind::application, name,
            makeDesktopEntry(applications, id, name, makeProgram(folder, id.section(QLatin1Char('.'), -2, -2))), id };
    };
    fixture.candidates.programs = { { KelvraAppFilterRule::Kind::executable, QStringLiteral("ssh"), QStringLiteral("/usr/bin/ssh"), {} },
        { KelvraAppFilterRule::Kind::executable, QStringLiteral("git"), QStringLiteral("/usr/bin/git"), {} } };
    fixture.candidates.installed = { entry(QStringLiteral("org.gnome.Evolution.desktop"), QStringLiteral("Evolution")),
        entry(QStringLiteral("org.telegram.desktop.desktop"), QStringLiteral("Telegram Desktop")),
        entry(QStringLiteral("thunderbird.desktop"), QStringLiteral("Thunderbird")) };
}

// Gives the marker a host would report if it had loaded the current rules. It is used in second
// steps, once the editor has opened and the status monitor can supply the digest.
QString expectedMarker(MacAppFilterFixture& fixture)
{
    return KelvraAppFilterConfig::markerBase(fixture.model().statusMonitor().expectedSnapshotSHA256().sha256.value_or(QString()));
}

void scrollTo(MacAppFilterFixture& fixture, const QString& objectName)
{
    auto* scroll = child<QScrollArea>(fixture.view(), QStringLiteral("kelvra.macAppFilter.scroll"));
    QWidget* target = child(fixture.view(), objectName);
    if (scroll && target) {
        scroll->ensureWidgetVisible(target, 0, 24);
        // ensureWidgetVisible may stop with the target at the lower edge, so the bar is then set
        // to put its top 24 pixels below the upper edge. A target at y 600 gives 576; one at y 10
        // gives -14, which the scroll bar limits to its minimum.
        scroll->verticalScrollBar()->setValue(target->mapTo(scroll->widget(), QPoint()).y() - 24);
    }
}

// The steps take the fixture as an argument because it does not exist yet when the table is built.
// An empty step is skipped by the test.
QList<Picture> pictures()
{
    return {
        { QStringLiteral("noRoutingChanges"), {}, {} },
        { QStringLiteral("setup-helper"), [](MacAppFilterFixture&) {
              // The service manager is shared between pictures; the test sets it back to enabled
              // before each first step.
              HelperServiceManager::shared().setRootHelperStatus(HelperServiceManager::Status::requiresApproval);
          }, {} },
        { QStringLiteral("editionUnsupported"), someRules, [](MacAppFilterFixture& fixture) {
              Variant::useSystemExtension = false;
              // The signal is sent by hand after the flag changes, so that the open editor takes
              // up the new value.
              Q_EMIT fixture.model().environmentChanged();
          } },
        { QStringLiteral("savedForNextConnection"), someRules, {} },
        { QStringLiteral("unsavedChanges"), someRules, [](MacAppFilterFixture& fixture) {
              fixture.model().rules().setRuleAction(fixture.model().draft().rules.first().id, KelvraAppFilterAction::block);
          } },
        { QStringLiteral("checking"), [](MacAppFilterFixture& fixture) {
              someRules(fixture);
              // Held before connecting, so the first status request already stays unanswered and
              // the panel remains at checking.
              fixture.tunnel().hold(QStringLiteral("requestAppFilterStatus"));
              fixture.connect();
          }, {} },
        { QStringLiteral("previousRulesActive"), [](MacAppFilterFixture& fixture) {
              someRules(fixture);
              // The marker comes from a made-up digest instead of expectedMarker, so the host
              // seems to hold other rules than the saved ones.
              fixture.connect(hostReport(KelvraAppFilterConfig::markerBase(QString(64, QLatin1Char('0'))), std::nullopt,
                  QStringLiteral("edition_unsupported")));
          }, {} },
        { QStringLiteral("notApplied"), [](MacAppFilterFixture& fixture) {
              someRules(fixture);
              fixture.connect();
          }, [](MacAppFilterFixture& fixture) {
              fixture.tunnel().setAppFilterStatus(hostReport(expectedMarker(fixture), std::nullopt, QStringLiteral("edition_unsupported")));
              // Waiting for the refresh puts the new report on the panel before the picture is
              // taken.
              await(fixture.model().refreshStatus());
          } },
        { QStringLiteral("notApplied-unknown"), [](MacAppFilterFixture& fixture) {
              someRules(fixture);
              fixture.connect();
          }, [](MacAppFilterFixture& fixture) {
              // Differs from the picture before it in the reason alone.
              fixture.tunnel().setAppFilterStatus(hostReport(expectedMarker(fixture), std::nullopt, QStringLiteral("xyz")));
              await(fixture.model().refreshStatus());
          } },
        { QStringLiteral("applied"), [](MacAppFilterFixture& fixture) {
              someRules(fixture);
              fixture.connect();
          }, [](MacAppFilterFixture& fixture) {
              fixture.tunnel().setAppFilterStatus(
                  hostReport(expectedMarker(fixture), fixture.model().statusMonitor().expectedSnapshotSHA256().sha256, QString()));
              await(fixture.model().refreshStatus());
          } },
        { QStringLiteral("appliedWithLimits"), [](MacAppFilterFixture& fixture) {
              someRules(fixture);
              fixture.connect();
          }, [](MacAppFilterFixture& fixture) {
              KelvraAppFilterStatus status = hostReport(expectedMarker(fixture), fixture.model().statusMonitor().expectedSnapshotSHA256().sha256, QString());
              // Seven unattributed connections while enforcing are the sole difference from the
              // applied picture.
              status.notAttributed = 7;
              fixture.tunnel().setAppFilterStatus(status);
              await(fixture.model().refreshStatus());
          } },
        { QStringLiteral("rows"), someRules, [](MacAppFilterFixture& fixture) {
              scrollTo(fixture, QStringLiteral("kelvra.macAppFilter.rules"));
          }, 1100 },
        { QStringLiteral("candidates"), someCandidates, [](MacAppFilterFixture& fixture) {
              scrollTo(fixture, QStringLiteral("kelvra.macAppFilter.rules"));
          }, 1100 },
        { QStringLiteral("limitations"), {}, [](MacAppFilterFixture& fixture) {
              fixture.model().setShowLimits(true);
              scrollTo(fixture, QStringLiteral("kelvra.macAppFilter.limits"));
          } },
        { QStringLiteral("unreadable"), [](MacAppFilterFixture&) {}, {} },
        { QStringLiteral("saved-notice"), someRules, [](MacAppFilterFixture& fixture) {
              fixture.model().rules().setRuleAction(fixture.model().draft().rules.first().id, KelvraAppFilterAction::block);
              await(fixture.model().save(false));
          } },
        { QStringLiteral("error"), {}, [](MacAppFilterFixture& fixture) {
              // A script is refused as a program rule, and that refusal is the error in the
              // picture.
              await(fixture.model().addRule(makeScript(fixture.folder(), QStringLiteral("run.sh")), KelvraAppFilterRule::Kind::executable,
                  KelvraAppFilterAction::vpn));
          } },
        { QStringLiteral("confirmDelete"), someRules, [](MacAppFilterFixture& fixture) {
              fixture.model().rules().requestDelete(fixture.model().draft().rules.at(1));
          } },
        { QStringLiteral("confirmDiscard"), someRules, [](MacAppFilterFixture& fixture) {
              fixture.model().rules().setRuleAction(fixture.model().draft().rules.first().id, KelvraAppFilterAction::block);
              // Back raises the question because the line above changed the draft.
              fixture.model().back();
          } },
    };
}

} // namespace

TEST(MacAppFilterPictures, EveryStateInThreeLanguages)
{
    for (KelvraLanguage language : { KelvraLanguage::en, KelvraLanguage::ar, KelvraLanguage::ja }) {
        useLanguage(language);
        for (const Picture& picture : pictures()) {
            SCOPED_TRACE((picture.name + QLatin1Char('-') + language.rawValue()).toStdString());
            // Done before the fixture is built, since its store reads the file then and an earlier
            // picture may have left rules there.
            QFile::remove(FilePath::sharedDirectory() + QLatin1Char('/') + KelvraAppFilterStore::fileName);
            if (picture.name == QLatin1String("unreadable")) {
                QFile file(FilePath::sharedDirectory() + QLatin1Char('/') + KelvraAppFilterStore::fileName);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                // This is well-formed JSON, so the content and not the syntax makes it unreadable.
                // The file is flushed and closed at the end of this block, before the store reads
                // it.
                file.write("{\"schemaVersion\": 7, \"rules\": []}");
            }
            HelperServiceManager::shared().setRootHelperStatus(HelperServiceManager::Status::enabled);
            MacAppFilterFixture fixture;
            if (picture.before) {
                picture.before(fixture);
            }
            KelvraMacAppFilterView& view = fixture.open();
            view.resize(kEditorSize.width(), picture.height);
            if (picture.after) {
                picture.after(fixture);
            }
            // Lets pending work finish, so the picture does not catch a state halfway.
            fixture.settle();
            const QImage image = saveScreen(view, QStringLiteral("appfilter-") + picture.name, language);
            // The summary line is drawn in its state's colour somewhere on the picture.
            const auto* summary = child<KelvraTextLabel>(view, QStringLiteral("kelvra.macAppFilter.status"));
            ASSERT_NE(summary, nullptr);
            // The colour check is skipped if the summary is hidden or a confirmation may cover it.
            if (summary->isVisible() && !view.confirmation()) {
                // The label's position is mapped into the view, because the picture is of the
                // whole view.
                const QRect area(summary->mapTo(&view, QPoint()), summary->size());
                EXPECT_GT(countPixels(image, summary->color(), area, 24), 0);
            }
            EXPECT_EQ(view.layoutDirection(), language == KelvraLanguage::ar ? Qt::RightToLeft : Qt::LeftToRight);
        }
    }
    // The language is shared by the test program, so English is restored for the tests that
    // follow.
    useLanguage(KelvraLanguage::en);
}
