// Rule rows: the detail line, the notes in their order, and the picker and delete button.

#include "tests/routing/appfilter/MacAppFilterTestSupport.h"

#include "ApplicationLibrary/foundation/KelvraHitAreaButton.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/routing/KelvraAppFilterActionPicker.h"
#include "ApplicationLibrary/routing/KelvraAppFilterRuleRow.h"
#include "ApplicationLibrary/routing/KelvraAppFilterRuleText.h"

using namespace kelvra;
using namespace kelvra::test;

namespace {

using Kind = KelvraAppFilterRule::Kind;

// Shared by the notes table and the live row test, which both compare the whole sentence, so a
// change of wording is made once here.
const QString kMissing = QStringLiteral("File not found: the rule matches nothing until it is added again.");

// The text without its direction isolates, its line separator read as a line break.
QString plain(QString text)
{
    // U+2066 opens a left-to-right isolate and U+2069 closes it. Without removing them the
    // comparisons would fail on characters nobody can see. The text is taken by value, so the
    // label's own string stays as it was.
    text.remove(QChar(0x2066)).remove(QChar(0x2069));
    return text.replace(QChar(QChar::LineSeparator), QLatin1Char('\n'));
}

// Starts from a program rule and turns it into an app rule by kind, identifier and entry path. The
// program path is the same for each rule made here, so only the id and the entry tell the cases
// apart.
KelvraAppFilterRule application(const QString& id, const QString& entry)
{
    KelvraAppFilterRule rule = handRule(QStringLiteral("App"), QStringLiteral("/usr/bin/app"), KelvraAppFilterAction::vpn);
    rule.kind = Kind::application;
    rule.bundleIdentifier = id;
    rule.bundlePath = entry;
    return rule;
}

} // namespace

TEST(MacAppFilterRows, DetailLineOfEachKindAndSignature)
{
    // The base of the program cases: no trust flag is set, which the line reports as matched by
    // path only. The copies below change just the fields their case is about.
    KelvraAppFilterRule unsignedProgram = handRule(QStringLiteral("tool"), QStringLiteral("/opt/tool/bin/tool"), KelvraAppFilterAction::vpn);
    KelvraAppFilterRule systemProgram = unsignedProgram;
    systemProgram.signatureTrusted = true;
    systemProgram.appleSigned = true;
    // Trusted but not Apple signed, so the Team ID is named. With both flags set, as in the copy
    // above, the line speaks of a system file instead.
    KelvraAppFilterRule teamProgram = unsignedProgram;
    teamProgram.signatureTrusted = true;
    teamProgram.teamIdentifier = QStringLiteral("7QKDWRN5XB");
    KelvraAppFilterRule resolvingProgram = unsignedProgram;
    resolvingProgram.executablePath = QStringLiteral("/usr/bin/python3");
    // The first entry repeats the rule's own path. The expected line leaves it out of "Also
    // matches", so three resolved paths give two listed ones.
    resolvingProgram.resolvedExecutablePaths = { QStringLiteral("/usr/bin/python3"), QStringLiteral("/usr/bin/python3.11"),
        QStringLiteral("/usr/libexec/python3") };
    // With no executable path the line must still show /opt/tool/bin/tool, so the text has to fall
    // back to another field of the rule.
    KelvraAppFilterRule pathOnly = unsignedProgram;
    pathOnly.executablePath.reset();
    // An app is described by its identifier, not by the path of its desktop entry.
    KelvraAppFilterRule app = application(QStringLiteral("org.example.Editor.desktop"), QStringLiteral("/usr/share/applications/e.desktop"));
    app.signatureTrusted = true;
    app.appleSigned = true;

    const QList<std::pair<KelvraAppFilterRule, QString>> cases {
        { unsignedProgram, QStringLiteral("Program · /opt/tool/bin/tool · unsigned: matched by path only") },
        { systemProgram, QStringLiteral("Program · /opt/tool/bin/tool · system file, writable only by root") },
        { teamProgram, QStringLiteral("Program · /opt/tool/bin/tool · signed, Team ID 7QKDWRN5XB") },
        { resolvingProgram,
            QStringLiteral("Program · /usr/bin/python3 · unsigned: matched by path only\nAlso matches: /usr/bin/python3.11, "
                           "/usr/libexec/python3") },
        { pathOnly, QStringLiteral("Program · /opt/tool/bin/tool · unsigned: matched by path only") },
        { app, QStringLiteral("App · org.example.Editor.desktop · system file, writable only by root") },
    };
    for (const auto& [rule, line] : cases) {
        SCOPED_TRACE(line.toStdString());
        EXPECT_EQ(plain(KelvraAppFilterRuleText::detailLine(rule)), line);
    }
}

TEST(MacAppFilterRows, NotesInOrder)
{
    MacAppFilterFixture fixture;
    // Notes depend on the disk, so this program is really created, while the path below is never
    // made and stands for a deleted file.
    const QString present = makeProgram(fixture.folder(), QStringLiteral("present"));
    const QString gone = fixture.folder() + QStringLiteral("/gone");
    KelvraAppFilterRule safari = application(QStringLiteral("com.apple.Safari"), present);
    safari.appleSigned = true;
    safari.signatureTrusted = true;
    // Same identifier without the signature flags: the Safari note must vanish, because an
    // identifier alone does not prove which app it is.
    KelvraAppFilterRule unsignedSafari = safari;
    unsignedSafari.appleSigned = false;
    unsignedSafari.signatureTrusted = false;
    KelvraAppFilterRule missingApp = application(QStringLiteral("gone.desktop"), gone);
    // Both sources of paths are emptied. A rule left with nothing to match gets the same note as
    // one whose file is gone.
    KelvraAppFilterRule noMatchedPaths = handRule(QStringLiteral("x"), gone, KelvraAppFilterAction::vpn);
    noMatchedPaths.executablePath.reset();
    noMatchedPaths.resolvedExecutablePaths.clear();

    const QString follow = QStringLiteral("Stops a parent app's rule from being inherited.");
    const QString block = QStringLiteral("Blocked only when the connection can be attributed to this app.");
    const QString direct = QStringLiteral("Exception from Full VPN.");
    const QString safariNote = QStringLiteral(
        "Safari's web traffic runs in a shared system service; it is matched only when the system reports Safari as responsible.");
    // The notes are compared as a whole list, so a missing note, an extra one or a different order
    // fails the case.
    struct Case {
        const char* name;
        KelvraAppFilterRule rule;
        KelvraRoutingMode mode;
        QStringList notes;
    };
    // A direct rule is an exception only in full VPN, hence no note in the other two modes. The
    // blocked missing program shows the order: first that the file is gone, then the limit of
    // blocking.
    const QList<Case> cases {
        { "through VPN", handRule(QStringLiteral("p"), present, KelvraAppFilterAction::vpn), KelvraRoutingMode::fullVPN, {} },
        { "follow", handRule(QStringLiteral("p"), present, KelvraAppFilterAction::followRoutingMode), KelvraRoutingMode::customRules,
            { follow } },
        { "block", handRule(QStringLiteral("p"), present, KelvraAppFilterAction::block), KelvraRoutingMode::fullVPN, { block } },
        { "direct in full VPN", handRule(QStringLiteral("p"), present, KelvraAppFilterAction::direct), KelvraRoutingMode::fullVPN,
            { direct } },
        { "direct in custom rules", handRule(QStringLiteral("p"), present, KelvraAppFilterAction::direct),
            KelvraRoutingMode::customRules, {} },
        { "direct in country mode", handRule(QStringLiteral("p"), present, KelvraAppFilterAction::direct),
            KelvraRoutingMode::chinaDirect, {} },
        { "missing program, blocked", handRule(QStringLiteral("p"), gone, KelvraAppFilterAction::block), KelvraRoutingMode::fullVPN,
            { kMissing, block } },
        { "no program paths", noMatchedPaths, KelvraRoutingMode::fullVPN, { kMissing } },
        { "missing desktop entry", missingApp, KelvraRoutingMode::fullVPN, { kMissing } },
        { "Safari", safari, KelvraRoutingMode::fullVPN, { safariNote } },
        { "unsigned Safari", unsignedSafari, KelvraRoutingMode::fullVPN, {} },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(KelvraAppFilterRuleText::notes(test.rule, test.mode), test.notes);
    }
}

TEST(MacAppFilterRows, RowShowsTheRuleAndItsControlsFollowTheEditor)
{
    MacAppFilterFixture fixture;
    // A real file, because the first check expects no missing-file note for this rule.
    const QString path = makeProgram(fixture.folder(), QStringLiteral("tool"));
    const KelvraAppFilterRule rule = inspectedProgramRule(path, KelvraAppFilterAction::direct);
    fixture.saveRules({ rule });
    KelvraMacAppFilterView& view = fixture.open();
    const QString row = QStringLiteral("kelvra.macAppFilter.rule.") + rule.identityKey();
    auto* ruleRow = child<KelvraAppFilterRuleRow>(view, row);
    // Stops the test here, since the pointer is used in all the checks below. The same pointer is
    // read after each change, so the view has to update this row in place rather than build a new
    // one.
    ASSERT_NE(ruleRow, nullptr);
    EXPECT_EQ(plain(ruleRow->detailLabel()->text()), QStringLiteral("Program · ") + path + QStringLiteral(" · unsigned: matched by path only"));
    EXPECT_EQ(ruleRow->notes(), QStringList { QStringLiteral("Exception from Full VPN.") });
    EXPECT_EQ(ruleRow->picker()->accessibleName(), QStringLiteral("Rule for tool"));
    EXPECT_EQ(ruleRow->picker()->width(), 190);
    EXPECT_EQ(ruleRow->deleteButton()->accessibleName(), QStringLiteral("Delete rule"));

    // The file goes first and the mode change then makes the row redraw. In custom rules a direct
    // rule has no note of its own, so only the missing-file note is left.
    QFile::remove(path);
    fixture.setRoutingMode(KelvraRoutingMode::customRules);
    EXPECT_EQ(ruleRow->notes(), QStringList { kMissing }) << "redrawn with the routing policy and the file system of now";

    // Holding the reload keeps the save unfinished, which gives the test time to look at the
    // disabled controls. The tunnel is connected because the apply button is shown only then.
    fixture.tunnel().hold(QStringLiteral("reloadService"));
    fixture.connect();
    fixture.model().rules().setRuleAction(rule.id, KelvraAppFilterAction::block);
    EXPECT_TRUE(ruleRow->picker()->isEnabled());
    press(view, QStringLiteral("kelvra.macAppFilter.saveApply"));
    // If the work had already ended, the checks for disabled controls would say nothing about the
    // editor's busy state.
    ASSERT_TRUE(fixture.model().working());
    EXPECT_FALSE(ruleRow->picker()->isEnabled());
    EXPECT_FALSE(ruleRow->deleteButton()->isEnabled());
    EXPECT_FALSE(enabled(view, QStringLiteral("kelvra.macAppFilter.addApp")));
    // Letting the reload finish ends the work, and the picker must come back without the view
    // being reopened.
    fixture.tunnel().release(QStringLiteral("reloadService"));
    ASSERT_TRUE(fixture.settle());
    EXPECT_TRUE(ruleRow->picker()->isEnabled());
}

TEST(MacAppFilterRows, ConfiguredRulesEmptyState)
{
    MacAppFilterFixture fixture;
    KelvraMacAppFilterView& view = fixture.open();
    EXPECT_EQ(shownText(view, QStringLiteral("kelvra.macAppFilter.rules.empty")),
        QStringLiteral("No app rules yet. All apps follow the routing mode."));
    // No save is pressed: the rule in the draft is enough to hide the empty text.
    await(fixture.model().addRule(makeProgram(fixture.folder(), QStringLiteral("tool")), Kind::executable, KelvraAppFilterAction::vpn));
    EXPECT_FALSE(shown(view, QStringLiteral("kelvra.macAppFilter.rules.empty")));
}
