// Adding rules: the candidate lists, read off the main thread each time the editor is shown,
// and the inspection of a chosen desktop entry or program file into a rule of the draft.

#include "ApplicationLibrary/routing/KelvraMacAppFilterViewModel.h"

#include "ApplicationLibrary/catalog/KelvraAppFilterCatalog.h"
#include "ApplicationLibrary/routing/KelvraMacAppFilterWords.h"
#include "Library/core/BlockingIO.h"
#include "Library/core/SystemLog.h"

namespace kelvra {

using Words = KelvraMacAppFilterWords;

namespace {

// Reads the candidate lists on a worker and turns a chosen path into a rule of the draft. The
// coroutines reach the view model through Self, a guarded pointer tested again after an await,
// because the view model can be destroyed while they are suspended. addCandidate and addRule both
// lead to runAddRule, which inspects the path on a worker and hands the result to insertRule. The
// rule goes into the draft and is not saved here.
const SystemLog kKelvraMacAppFilterViewModelAddingLog("KelvraMacAppFilterView");

struct LoadedCandidates {
    KelvraMacAppFilterEnvironment::Candidates lists;
    KelvraMacAppFilterCandidateFilter::ResolvedPaths resolved;
};

} // namespace

QCoro::Task<void> KelvraMacAppFilterViewModel::loadCandidates() { return runLoadCandidates(QPointer(this)); }

QCoro::Task<void> KelvraMacAppFilterViewModel::runLoadCandidates(Self self)
{
    if (!self) {
        co_return;
    }
    LoadedCandidates loaded;
    try {
        // The function is copied into the closure, so the worker does not touch the view model
        // while it runs. An empty function gives empty lists.
        loaded = co_await BlockingIO::run([list = self->m_environment.listCandidates] {
            LoadedCandidates result { list ? list() : KelvraMacAppFilterEnvironment::Candidates {}, {} };
            for (const KelvraAppFilterCandidate& program : result.lists.programs) {
                // Keyed by the path as listed, so a lookup starts from program.path and not from
                // the resolved form.
                result.resolved.insert(program.path, KelvraMacAppFilterCandidateFilter::resolvedPath(program.path));
            }
            return result;
        });
    } catch (const std::exception& error) {
        // The lists are only offers: without them rules can still be added from a file.
        kKelvraMacAppFilterViewModelAddingLog.warning(QStringLiteral("cannot list applications: %1").arg(describeError(error)));
    }
    // After a failure loaded is still empty, so the lines below replace lists from an earlier load
    // with empty ones.
    if (!self) {
        co_return;
    }
    self->m_installed = std::move(loaded.lists.installed);
    self->m_programs = std::move(loaded.lists.programs);
    self->m_resolvedPaths = std::move(loaded.resolved);
    // Emitted once all three members are in place, so that a listener does not meet new programs
    // with old resolved paths.
    Q_EMIT self->candidatesChanged();
    self->setLoadingApps(false);
}

// Not a coroutine itself: path and kind are copied into by-value parameters, so the candidate need
// not outlive the call.
QCoro::Task<void> KelvraMacAppFilterViewModel::addCandidate(const KelvraAppFilterCandidate& candidate, KelvraAppFilterAction action)
{
    return runAddRule(QPointer(this), candidate.path, candidate.kind, action);
}

QCoro::Task<void> KelvraMacAppFilterViewModel::addRule(QString path, KelvraAppFilterRule::Kind kind, KelvraAppFilterAction action)
{
    return runAddRule(QPointer(this), std::move(path), kind, action);
}

QCoro::Task<void> KelvraMacAppFilterViewModel::runAddRule(Self self, QString path, KelvraAppFilterRule::Kind kind,
    KelvraAppFilterAction action)
{
    // Nothing is added while the saved rules cannot be read: a save would be refused anyway.
    if (!self || self->m_working || self->loadError()) {
        co_return;
    }
    // Nothing suspends between the test of m_working and this line, so two calls on one thread
    // cannot both get past the test.
    self->setWorking(true);
    self->setError(std::nullopt);
    try {
        KelvraAppFilterRule rule = co_await BlockingIO::run([path, kind, action] {
            return kind == KelvraAppFilterRule::Kind::executable ? KelvraAppFilterCatalog::inspectExecutable(path, action)
                                                                 : KelvraAppFilterCatalog::inspectApplication(path, action);
        });
        if (self) {
            self->insertRule(std::move(rule));
        }
    } catch (...) {
        if (self) {
            self->setError(Words::describe(std::current_exception()));
        }
    }
    if (self) {
        self->setWorking(false);
    }
}

// Adds the rule, or replaces the one with the same identity key. With rules A and B in the draft,
// adding A with another action leaves two rules: A stays first, keeps its id and creation time,
// and takes the new action.
void KelvraMacAppFilterViewModel::insertRule(KelvraAppFilterRule rule)
{
    KelvraAppFilterPolicy draft = m_draft;
    const QString key = rule.identityKey();
    for (KelvraAppFilterRule& existing : draft.rules) {
        if (existing.identityKey() == key) {
            rule.id = existing.id;
            rule.createdAt = existing.createdAt;
            existing = std::move(rule);
            setDraft(std::move(draft));
            return;
        }
    }
    draft.rules.append(std::move(rule));
    setDraft(std::move(draft));
}

} // namespace kelvra
