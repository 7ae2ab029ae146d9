/*
 * Runs two kinds of background job for the rule editor: listing what can be added, and inspecting
 * one chosen file into a rule. Both hand the blocking part to a worker with its own copies of the
 * input, then return to the object through a guarded pointer. Listing replaces the candidate
 * lists, which the draft's coverage later filters on request; inspecting passes its rule to the
 * draft and brackets the job with the shared work state.
 */
#include "ApplicationLibrary/routing/KelvraAppFilterAdding.h"

#include "ApplicationLibrary/catalog/KelvraAppFilterCatalog.h"
#include "ApplicationLibrary/catalog/KelvraAppFilterStore.h"
#include "ApplicationLibrary/routing/KelvraAppFilterDraft.h"
#include "ApplicationLibrary/routing/KelvraAppFilterWork.h"
#include "Library/core/BlockingIO.h"
#include "Library/core/SystemLog.h"

namespace kelvra {

namespace {

const SystemLog kKelvraAppFilterAddingLog("KelvraMacAppFilterView");

// Carries the lists and their resolved paths back from the worker as one result, so the paths
// belong to the same reading as the programs.
struct LoadedCandidates {
    KelvraAppFilterEditorEnvironment::Candidates lists;
    KelvraAppFilterCandidateFilter::ResolvedPaths resolved;
};

} // namespace

KelvraAppFilterAdding::KelvraAppFilterAdding(const KelvraAppFilterEditorEnvironment& environment, KelvraAppFilterDraft& draft,
    KelvraAppFilterWork& work, QObject* parent)
    : QObject(parent)
    , m_environment(environment)
    , m_draft(draft)
    , m_work(work)
{
}

void KelvraAppFilterAdding::setLoadingApps(bool loading)
{
    if (m_loadingApps != loading) {
        m_loadingApps = loading;
        Q_EMIT loadingAppsChanged();
    }
}

QCoro::Task<void> KelvraAppFilterAdding::loadCandidates()
{
    setLoadingApps(true);
    // The coroutine is static and gets a guarded pointer, because this object may be destroyed
    // while the worker runs.
    return runLoad(QPointer(this));
}

QCoro::Task<void> KelvraAppFilterAdding::runLoad(Self self)
{
    LoadedCandidates loaded;
    try {
        // The listing function is captured by value, so the worker does not touch this object. An
        // unset function gives empty lists.
        loaded = co_await BlockingIO::run([list = self->m_environment.listCandidates] {
            LoadedCandidates result { list ? list() : KelvraAppFilterEditorEnvironment::Candidates {}, {} };
            for (const KelvraAppFilterCandidate& program : result.lists.programs) {
                // Resolving links reads the file system, so it is done here on the worker rather
                // than at each search.
                result.resolved.insert(program.path, KelvraAppFilterCandidateFilter::resolvedPath(program.path));
            }
            return result;
        });
    } catch (const std::exception& error) {
        // The lists are only offers: without them rules can still be added from a file.
        kKelvraAppFilterAddingLog.warning(QStringLiteral("cannot list applications: %1").arg(describeError(error)));
    }
    // After a failed listing `loaded` is still empty: the old lists are then replaced by empty
    // ones and the loading state ends as usual.
    if (!self) {
        co_return;
    }
    self->m_installed = std::move(loaded.lists.installed);
    self->m_programs = std::move(loaded.lists.programs);
    self->m_resolvedPaths = std::move(loaded.resolved);
    // Emitted only once the lists and the resolved paths are all in place, since a listener may
    // filter straight away and needs them to match.
    Q_EMIT self->candidatesChanged();
    self->setLoadingApps(false);
}

QList<KelvraAppFilterCandidate> KelvraAppFilterAdding::filteredPrograms(const QString& search) const
{
    return m_draft.coverage().programs(m_programs, m_resolvedPaths, search);
}

QList<KelvraAppFilterCandidate> KelvraAppFilterAdding::filteredApplications(const QString& search) const
{
    return m_draft.coverage().applications(m_installed, search);
}

QCoro::Task<void> KelvraAppFilterAdding::addCandidate(const KelvraAppFilterCandidate& candidate, KelvraAppFilterAction action)
{
    // The path is passed by value, so the caller's candidate need not outlive this call.
    return runAddRule(QPointer(this), candidate.path, candidate.kind, action);
}

QCoro::Task<void> KelvraAppFilterAdding::addRule(QString path, KelvraAppFilterRule::Kind kind, KelvraAppFilterAction action)
{
    return runAddRule(QPointer(this), std::move(path), kind, action);
}

QCoro::Task<void> KelvraAppFilterAdding::runAddRule(Self self, QString path, KelvraAppFilterRule::Kind kind, KelvraAppFilterAction action)
{
    // Nothing is added while the saved rules cannot be read: a save would be refused anyway.
    if (!self || self->m_environment.store.loadError() || !self->m_work.begin()) {
        co_return;
    }
    self->m_work.setError(std::nullopt);
    try {
        KelvraAppFilterRule rule = co_await BlockingIO::run([path, kind, action] {
            return kind == KelvraAppFilterRule::Kind::executable ? KelvraAppFilterCatalog::inspectExecutable(path, action)
                                                                 : KelvraAppFilterCatalog::inspectApplication(path, action);
        });
        if (self) {
            self->m_draft.insert(std::move(rule));
        }
    } catch (...) {
        if (self) {
            self->m_work.fail(std::current_exception());
        }
    }
    // Reached after success and failure alike, to match the begin() above.
    if (self) {
        self->m_work.end();
    }
}

} // namespace kelvra
