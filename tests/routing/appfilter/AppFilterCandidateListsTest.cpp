// Adding on its own: the candidate lists read off the main thread, without what the draft
// covers (also through a link to a drafted program) and by the search; a list that cannot
// be read; an addition while another operation runs.

#include "tests/routing/appfilter/MacAppFilterTestSupport.h"

#include "ApplicationLibrary/routing/KelvraAppFilterAdding.h"
#include "ApplicationLibrary/routing/KelvraAppFilterDraft.h"
#include "ApplicationLibrary/routing/KelvraAppFilterWork.h"

#include <QFile>

#include <stdexcept>

using namespace kelvra;
using namespace kelvra::test;

TEST(AppFilterCandidateLists, WhatTheDraftCoversIsNotOfferedAlsoThroughALink)
{
    MacAppFilterFixture fixture;
    const QString tool = makeProgram(fixture.folder(), QStringLiteral("tool"));
    // The link has a path of its own but leads to the drafted program, so comparing paths as
    // written would still offer it.
    const QString link = fixture.folder() + QStringLiteral("/tool-link");
    ASSERT_TRUE(QFile::link(tool, link));
    const QString other = makeProgram(fixture.folder(), QStringLiteral("other"));
    fixture.candidates.programs = { programCandidate(tool), programCandidate(link), programCandidate(other) };
    fixture.saveRules({ inspectedProgramRule(tool, KelvraAppFilterAction::vpn) });
    KelvraAppFilterWork work;
    KelvraAppFilterDraft draft(fixture.store());
    KelvraAppFilterAdding adding(fixture.environment(), draft, work);
    EXPECT_TRUE(adding.loadingApps()) << "loading until the first reading ends";

    draft.reload();
    // The lists arrive only when this task ends, so the checks on them have to come after the
    // await.
    await(adding.loadCandidates());
    EXPECT_FALSE(adding.loadingApps());
    EXPECT_EQ(adding.programs().size(), 3);
    // The lists keep all three candidates, and the draft is applied when they are asked for: the
    // tool drops out by its path, the link by its target, and only the other program is left.
    EXPECT_EQ(adding.filteredPrograms({}), QList { programCandidate(other) });
    // The search is trimmed and ignores case, so "  OTH " finds "other".
    EXPECT_EQ(adding.filteredPrograms(QStringLiteral("  OTH ")), QList { programCandidate(other) });
    EXPECT_TRUE(adding.filteredPrograms(QStringLiteral("zzz")).isEmpty());

    // No second loadCandidates follows the deletion: the next query reads the changed draft and
    // offers the tool and its link again.
    draft.requestDelete(draft.policy().rules.first());
    draft.confirmDelete();
    EXPECT_EQ(adding.filteredPrograms({}).size(), 3) << "a deleted rule offers its program again";
}

TEST(AppFilterCandidateLists, ListsThatCannotBeReadLeaveOnlyTheFilePanels)
{
    MacAppFilterFixture fixture;
    // Replaced before loadCandidates runs, since that call is what uses it. The exception must end
    // there as two empty lists with loading over, or the editor would show its loading text
    // forever.
    fixture.environment().listCandidates = []() -> KelvraAppFilterEditorEnvironment::Candidates {
        throw std::runtime_error("no applications folder");
    };
    KelvraAppFilterWork work;
    KelvraAppFilterDraft draft(fixture.store());
    KelvraAppFilterAdding adding(fixture.environment(), draft, work);
    await(adding.loadCandidates());
    EXPECT_FALSE(adding.loadingApps());
    EXPECT_TRUE(adding.installed().isEmpty());
    EXPECT_TRUE(adding.programs().isEmpty());
}

TEST(AppFilterCandidateLists, AnAdditionWaitsForNoOtherOperationAndTakesTheBusyFlag)
{
    MacAppFilterFixture fixture;
    const QString tool = makeProgram(fixture.folder(), QStringLiteral("tool"));
    KelvraAppFilterWork work;
    KelvraAppFilterDraft draft(fixture.store());
    KelvraAppFilterAdding adding(fixture.environment(), draft, work);

    // The test takes the busy flag itself to stand for another operation. The addition below is
    // dropped, not queued: nothing appears in the draft once the flag is free.
    ASSERT_TRUE(work.begin());
    await(adding.addRule(tool, KelvraAppFilterRule::Kind::executable, KelvraAppFilterAction::vpn));
    EXPECT_TRUE(draft.policy().rules.isEmpty()) << "ignored while another operation runs";
    // Without this the next addition would be ignored in the same way.
    work.end();

    // Both messages are set beforehand so that the addition's different treatment of them can be
    // seen.
    work.setError(QStringLiteral("an earlier failure"));
    work.setNotice(QStringLiteral("an earlier outcome"));
    await(adding.addCandidate(programCandidate(tool), KelvraAppFilterAction::block));
    ASSERT_EQ(draft.policy().rules.size(), 1);
    EXPECT_EQ(draft.policy().rules.first().action, KelvraAppFilterAction::block);
    EXPECT_FALSE(work.working());
    EXPECT_FALSE(work.error()) << "an addition clears the error";
    EXPECT_EQ(work.notice(), QStringLiteral("an earlier outcome")) << "and leaves the notice";

    // A script fails the inspection after the flag has been taken, so this also covers the failing
    // path: the flag is given back and the draft keeps its single rule.
    await(adding.addRule(makeScript(fixture.folder(), QStringLiteral("script")), KelvraAppFilterRule::Kind::executable,
        KelvraAppFilterAction::vpn));
    EXPECT_TRUE(work.error().has_value()) << "the inspection's refusal is shown";
    EXPECT_EQ(draft.policy().rules.size(), 1);
    EXPECT_FALSE(work.working());
}
