// Adding rules: through the two file panels and from the candidate lists, refusals, a second
// rule for the same program, and which candidates are offered.

#include "tests/routing/appfilter/MacAppFilterTestSupport.h"

#include "ApplicationLibrary/catalog/KelvraAppFilterCatalog.h"
#include "ApplicationLibrary/localization/KelvraStringCatalog.h"
#include "ApplicationLibrary/routing/KelvraAppFilterCandidateRow.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QThread>
#include <QUuid>

#include <atomic>

using namespace kelvra;
using namespace kelvra::test;

namespace {

using Kind = KelvraAppFilterRule::Kind;

// Types `path` into the open file panel's file name field and confirms it, as a user who
// knows the path does.
void choose(KelvraMacAppFilterView& view, const QString& path)
{
    // A failed assertion in a helper leaves only the helper, not the calling test, so each caller
    // still checks the outcome itself.
    QFileDialog* panel = view.openPanel();
    ASSERT_NE(panel, nullptr);
    // The name field looked up next belongs to Qt's own dialog; a native panel has no such child
    // widget.
    ASSERT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
    auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(path);
    // QFileDialog makes accept protected while QDialog has it public. The call is virtual, so the
    // file dialog's own version still runs and checks the typed path.
    static_cast<QDialog*>(panel)->accept();
    // The file dialog stays open when it does not take the path, so the result shows whether the
    // choice went through.
    EXPECT_EQ(panel->result(), QDialog::Accepted);
}

KelvraAppFilterCandidate application(const QString& path, const QString& id, const QString& name)
{
    // The members are filled in the order kind, name, path, id, which is not the order of this
    // function's parameters.
    return { Kind::application, name, path, id };
}

QString candidateRow(const KelvraAppFilterCandidate& candidate)
{
    // Rows are named by the candidate's id, so a test finds a row from the candidate alone,
    // whatever its position in the list.
    return QStringLiteral("kelvra.macAppFilter.candidate.") + candidate.id();
}

// Picks `action` from the candidate's menu.
void pick(KelvraMacAppFilterView& view, const KelvraAppFilterCandidate& candidate, KelvraAppFilterAction action)
{
    auto* row = child<KelvraAppFilterCandidateRow>(view, candidateRow(candidate));
    ASSERT_NE(row, nullptr);
    // Menu items are recognised by the action stored as their data, which keeps the helper
    // independent of the language shown.
    for (QAction* item : row->menu()->actions()) {
        if (item->data().toInt() == int(action)) {
            item->trigger();
            // Leaves at once, since the new rule takes this candidate off the list and its row and
            // menu should not be used after that.
            return;
        }
    }
    FAIL() << "no such action";
}

} // namespace

TEST(MacAppFilterAdding, AProgramThroughAddProgramBecomesAThroughVPNRule)
{
    MacAppFilterFixture fixture;
    // The system's curl is used where it can be run; elsewhere an own program of that name takes
    // its place, so the test does not depend on what is installed.
    const QString curl = QFileInfo(QStringLiteral("/usr/bin/curl")).isExecutable() ? QStringLiteral("/usr/bin/curl")
                                                                                    : makeProgram(fixture.folder(), QStringLiteral("curl"));
    KelvraMacAppFilterView& view = fixture.open();
    press(view, QStringLiteral("kelvra.macAppFilter.addProgram"));
    ASSERT_NE(view.openPanel(), nullptr);
    EXPECT_EQ(view.openPanel()->objectName(), QStringLiteral("kelvra.macAppFilter.programPanel"));
    // Without this option the dialog would hand back a link's target instead of the path the user
    // picked. The hidden filter lets programs in dot folders be seen and chosen.
    EXPECT_TRUE(view.openPanel()->testOption(QFileDialog::DontResolveSymlinks));
    EXPECT_TRUE(view.openPanel()->filter().testFlag(QDir::Hidden));
    choose(view, curl);
    // The rule is not in the draft as soon as the panel closes: the program is inspected first,
    // and settle waits for that work to end.
    ASSERT_TRUE(fixture.settle());

    ASSERT_EQ(fixture.model().draft().rules.size(), 1);
    const KelvraAppFilterRule& rule = fixture.model().draft().rules.first();
    EXPECT_EQ(rule.kind, Kind::executable);
    EXPECT_EQ(rule.executablePath, curl);
    EXPECT_EQ(rule.action, KelvraAppFilterAction::vpn);
    // The row's name is built from the rule's identity key, so this also shows that the list was
    // refreshed after the addition.
    EXPECT_TRUE(shown(view, QStringLiteral("kelvra.macAppFilter.rule.") + rule.identityKey()));
    EXPECT_TRUE(fixture.model().hasUnsavedChanges());
    EXPECT_FALSE(fixture.model().error());
}

TEST(MacAppFilterAdding, AScriptIsRefusedWithTheCatalogsMessage)
{
    MacAppFilterFixture fixture;
    const QString script = makeScript(fixture.folder(), QStringLiteral("tool.sh"));
    KelvraMacAppFilterView& view = fixture.open();
    press(view, QStringLiteral("kelvra.macAppFilter.addProgram"));
    choose(view, script);
    // A refusal also ends the work, so settle succeeds here and the error can be read right after
    // it.
    ASSERT_TRUE(fixture.settle());
    EXPECT_TRUE(fixture.model().draft().rules.isEmpty());
    EXPECT_EQ(shownText(view, QStringLiteral("kelvra.macAppFilter.error")),
        QStringLiteral("Choose the actual interpreter or executable, not a script. Linux attributes a script's connections to its "
                       "interpreter."));
}

TEST(MacAppFilterAdding, AddingARuledProgramAgainKeepsItsPlaceIdAndDate)
{
    MacAppFilterFixture fixture;
    const KelvraAppFilterRule first = inspectedProgramRule(makeProgram(fixture.folder(), QStringLiteral("first")), KelvraAppFilterAction::vpn);
    const KelvraAppFilterRule second = inspectedProgramRule(makeProgram(fixture.folder(), QStringLiteral("second")), KelvraAppFilterAction::vpn);
    const KelvraAppFilterRule third = inspectedProgramRule(makeProgram(fixture.folder(), QStringLiteral("third")), KelvraAppFilterAction::vpn);
    fixture.saveRules({ first, second, third });
    // The draft is empty until the editor has been shown, so the view must be open before the
    // model is given a rule to replace.
    KelvraMacAppFilterView& view = fixture.open();

    // The middle rule of three is added again, so a move to either end would show. The path is
    // optional in a rule and is set for one made from a program.
    await(fixture.model().addRule(*second.executablePath, Kind::executable, KelvraAppFilterAction::block));
    // Refers to the draft's own list and is taken after the addition has finished, so it shows the
    // outcome; its neighbours must equal the saved rules in full.
    const QList<KelvraAppFilterRule>& rules = fixture.model().draft().rules;
    ASSERT_EQ(rules.size(), 3);
    EXPECT_EQ(rules[1].id, second.id);
    EXPECT_EQ(rules[1].createdAt, second.createdAt);
    EXPECT_EQ(rules[1].action, KelvraAppFilterAction::block);
    EXPECT_EQ(rules[0], first);
    EXPECT_EQ(rules[2], third);
    Q_UNUSED(view);
}

TEST(MacAppFilterAdding, ADesktopEntryThroughAddAppBecomesAnApplicationRule)
{
    MacAppFilterFixture fixture;
    const QString data = fixture.folder() + QStringLiteral("/data");
    // Set before the view opens, because the panel for applications starts in the "applications"
    // folder below this directory. The variable applies to the whole test process.
    qputenv("XDG_DATA_HOME", data.toUtf8());
    const QString program = makeProgram(fixture.folder(), QStringLiteral("editor"));
    // Written before the button is pressed, so the folder the panel should start in already
    // exists.
    const QString entry = makeDesktopEntry(data + QStringLiteral("/applications"), QStringLiteral("org.example.Editor.desktop"),
        QStringLiteral("Example Editor"), program);
    KelvraMacAppFilterView& view = fixture.open();
    press(view, QStringLiteral("kelvra.macAppFilter.addApp"));
    ASSERT_NE(view.openPanel(), nullptr);
    EXPECT_EQ(view.openPanel()->directory().absolutePath(), data + QStringLiteral("/applications"));
    choose(view, entry);
    ASSERT_TRUE(fixture.settle());

    ASSERT_EQ(fixture.model().draft().rules.size(), 1);
    const KelvraAppFilterRule& rule = fixture.model().draft().rules.first();
    EXPECT_EQ(rule.kind, Kind::application);
    // The rule's id is the entry's file name, while the display name comes from inside the entry.
    EXPECT_EQ(rule.bundleIdentifier, QStringLiteral("org.example.Editor.desktop"));
    EXPECT_EQ(rule.displayName, QStringLiteral("Example Editor"));
    EXPECT_EQ(rule.action, KelvraAppFilterAction::vpn);
}

TEST(MacAppFilterAdding, PickingAnActionFromACandidateAddsItsRule)
{
    MacAppFilterFixture fixture;
    const KelvraAppFilterCandidate tool = programCandidate(makeProgram(fixture.folder(), QStringLiteral("tool")));
    // The candidates are set before the editor opens, since showing it is what reads the lists.
    fixture.candidates.programs = { tool };
    KelvraMacAppFilterView& view = fixture.open();
    ASSERT_TRUE(shown(view, candidateRow(tool)));
    pick(view, tool, KelvraAppFilterAction::direct);
    ASSERT_TRUE(fixture.settle());
    ASSERT_EQ(fixture.model().draft().rules.size(), 1);
    EXPECT_EQ(fixture.model().draft().rules.first().action, KelvraAppFilterAction::direct);
    EXPECT_FALSE(shown(view, candidateRow(tool))) << "a ruled program is no longer offered";
    // The tool was the only program candidate, so its rule leaves the section with nothing to
    // show.
    EXPECT_FALSE(shown(view, QStringLiteral("kelvra.macAppFilter.programs"))) << "an empty program list hides its section";
}

TEST(MacAppFilterAdding, CoveredAndProtectedCandidatesAreNotOffered)
{
    MacAppFilterFixture fixture;
    // Only the link is offered as a candidate, while the saved rule names the real program.
    // Comparing the two paths as text would miss that they are one program.
    const QString real = makeProgram(fixture.folder(), QStringLiteral("real"));
    const QString link = fixture.folder() + QStringLiteral("/linked");
    ASSERT_TRUE(QFile::link(real, link));
    // This program is also the one behind the editor's rule. That rule is for an application, so
    // it does not cover the bare program, which stays on offer.
    const QString free = makeProgram(fixture.folder(), QStringLiteral("free"));
    const QString entries = fixture.folder() + QStringLiteral("/applications");
    const QString editor = makeDesktopEntry(entries, QStringLiteral("editor.desktop"), QStringLiteral("Editor"), free);
    const QString browser = makeDesktopEntry(entries, QStringLiteral("browser.desktop"), QStringLiteral("Browser"), free);
    // No rule names this entry. It is left out because the application's own entry is protected.
    const QString kelvra = makeDesktopEntry(entries, QStringLiteral("kelvra.desktop"), QStringLiteral("Kelvra"), free);
    fixture.candidates.programs = { programCandidate(link), programCandidate(free) };
    // The last candidate has no id, so a rule cannot cover it by id, and it has to stay on offer.
    fixture.candidates.installed = { application(editor, QStringLiteral("editor.desktop"), QStringLiteral("Editor")),
        application(browser, QStringLiteral("browser.desktop"), QStringLiteral("Browser")),
        application(kelvra, QStringLiteral("kelvra.desktop"), QStringLiteral("Kelvra")),
        { Kind::application, QStringLiteral("No Id"), entries + QStringLiteral("/noid.desktop"), std::nullopt } };
    // A rule for the real program (matched by its resolved path) and for the editor by its id.
    KelvraAppFilterRule editorRule = handRule(QStringLiteral("Editor"), free, KelvraAppFilterAction::vpn);
    // Turns the hand-made rule into one for an application, so that it is compared with the
    // application candidates.
    editorRule.kind = Kind::application;
    editorRule.bundleIdentifier = QStringLiteral("editor.desktop");
    // The path deliberately differs from the candidate's, so only the equal id can make the rule
    // cover it.
    editorRule.bundlePath = entries + QStringLiteral("/elsewhere.desktop");
    fixture.saveRules({ inspectedProgramRule(real, KelvraAppFilterAction::direct), editorRule });
    KelvraMacAppFilterView& view = fixture.open();

    EXPECT_EQ(fixture.model().filteredPrograms(), QList { programCandidate(free) });
    EXPECT_FALSE(shown(view, candidateRow(programCandidate(link))));
    EXPECT_TRUE(shown(view, candidateRow(programCandidate(free))));
    const QList<KelvraAppFilterCandidate> offered = fixture.model().filteredApplications();
    // Of four candidates the editor goes because of its rule and the application's own entry
    // because it is protected, which leaves two.
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered[0].displayName, QStringLiteral("Browser"));
    EXPECT_EQ(offered[1].displayName, QStringLiteral("No Id"));
}

TEST(MacAppFilterAdding, SearchAndEmptyLists)
{
    MacAppFilterFixture fixture;
    const KelvraAppFilterCandidate curl = programCandidate(makeProgram(fixture.folder(), QStringLiteral("curl")));
    const KelvraAppFilterCandidate git = programCandidate(makeProgram(fixture.folder(), QStringLiteral("git")));
    const QString entries = fixture.folder() + QStringLiteral("/applications");
    const KelvraAppFilterCandidate editor = application(
        makeDesktopEntry(entries, QStringLiteral("org.example.Editor.desktop"), QStringLiteral("Editor"), git.path),
        QStringLiteral("org.example.Editor.desktop"), QStringLiteral("Editor"));
    fixture.candidates.programs = { curl, git };
    fixture.candidates.installed = { editor };
    KelvraMacAppFilterView& view = fixture.open();
    const KelvraStrings strings = KelvraStringCatalog::strings(KelvraLanguage::current());
    auto* search = child<QLineEdit>(view, QStringLiteral("kelvra.macAppFilter.search"));

    // Spaces around the search and its case are ignored, so this finds only the program curl.
    search->setText(QStringLiteral("  CURL "));
    EXPECT_TRUE(shown(view, candidateRow(curl)));
    EXPECT_FALSE(shown(view, candidateRow(git)));
    EXPECT_FALSE(shown(view, candidateRow(editor)));
    // The applications section stays and explains that it is empty, whereas the program section
    // disappears when nothing matches.
    EXPECT_EQ(shownText(view, QStringLiteral("kelvra.macAppFilter.applications.state")), strings.appFilter.noAppsFound);

    // The display name "Editor" does not contain this text, but the id
    // "org.example.Editor.desktop" does once case is ignored.
    search->setText(QStringLiteral("example.editor"));
    EXPECT_TRUE(shown(view, candidateRow(editor))) << "found by its desktop-file id";
    EXPECT_FALSE(shown(view, QStringLiteral("kelvra.macAppFilter.programs"))) << "no program matches";
    EXPECT_FALSE(shown(view, QStringLiteral("kelvra.macAppFilter.applications.state")));

    // A search of blanks only counts as no search, so all three candidates return.
    search->setText(QStringLiteral(" \t "));
    EXPECT_TRUE(shown(view, candidateRow(curl)));
    EXPECT_TRUE(shown(view, candidateRow(git)));
    EXPECT_TRUE(shown(view, candidateRow(editor)));
}

TEST(MacAppFilterAdding, LoadingShowsTheLoadingTextAndAnEmptyListNoAppsFound)
{
    MacAppFilterFixture fixture;
    // Atomic because the list is read on another thread while this one sets the flag.
    std::atomic<bool> release = false;
    // Keeps the reading open until the test releases it. The lambda refers to a local variable, so
    // the reading must have ended before the test returns.
    fixture.environment().listCandidates = [&release] {
        while (!release) {
            QThread::msleep(5);
        }
        return KelvraAppFilterEditorEnvironment::Candidates {};
    };
    // The view is built by hand here so that it can be examined while the lists are still being
    // read.
    auto* view = new KelvraMacAppFilterView(KelvraStringCatalog::strings(KelvraLanguage::current()), fixture.environment(), [] {});
    // Lets the view be shown and laid out without a window appearing on the screen.
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(kEditorSize);
    view->show();
    const KelvraStrings strings = KelvraStringCatalog::strings(KelvraLanguage::current());
    EXPECT_EQ(shownText(*view, QStringLiteral("kelvra.macAppFilter.applications.state")), strings.appFilter.loading);
    release = true;
    // The flag only lets the reading finish; its result still has to reach the model, so the text
    // is checked after loading has ended.
    ASSERT_TRUE(waitUntil([&] { return !view->model().adding().loadingApps(); }));
    EXPECT_EQ(shownText(*view, QStringLiteral("kelvra.macAppFilter.applications.state")), strings.appFilter.noAppsFound);
    EXPECT_FALSE(shown(*view, QStringLiteral("kelvra.macAppFilter.programs")));
    // Deleted while the fixture still exists, because the view was built on the fixture's
    // environment.
    delete view;
}

TEST(MacAppFilterAdding, TheRealCatalogListsATestDesktopEntryButNotKelvrasOwn)
{
    // The random part gives each run a folder of its own, so entries left by another run cannot
    // appear in the list.
    const QString data = QDir::tempPath() + QStringLiteral("/kelvra-appfilter-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    qputenv("XDG_DATA_HOME", data.toUtf8());
    // Points at a folder that is not created, which keeps the applications installed on the
    // machine out of the result.
    qputenv("XDG_DATA_DIRS", (data + QStringLiteral("/none")).toUtf8());
    MacAppFilterFixture fixture;
    // Puts the reader of the real environment in place of the fixture's prepared lists; it has to
    // happen before the editor opens and reads them.
    fixture.environment().listCandidates = KelvraAppFilterEditorEnvironment::with(fixture.store(), fixture.routing(), fixture.tunnel()).listCandidates;
    const QString program = makeProgram(fixture.folder(), QStringLiteral("viewer"));
    makeDesktopEntry(data + QStringLiteral("/applications"), QStringLiteral("org.example.Viewer.desktop"), QStringLiteral("Viewer"), program);
    // This entry has an existing program like the other one, so its absence from the list is not
    // caused by a missing executable.
    makeDesktopEntry(data + QStringLiteral("/applications"), QStringLiteral("kelvra.desktop"), QStringLiteral("Kelvra"),
        makeProgram(fixture.folder(), QStringLiteral("kelvra-launcher")));
    fixture.open();
    QStringList names;
    for (const KelvraAppFilterCandidate& candidate : fixture.model().filteredApplications()) {
        names.append(candidate.displayName);
    }
    // On failure the names that were found are printed, which tells an empty list from one with
    // the wrong entries.
    EXPECT_TRUE(names.contains(QStringLiteral("Viewer"))) << names.join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(names.contains(QStringLiteral("Kelvra")));
    QDir(data).removeRecursively();
}
