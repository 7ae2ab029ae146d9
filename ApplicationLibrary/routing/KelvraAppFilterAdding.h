#pragma once
// Adding rules to the editor's draft: the candidate lists (installed applications and
// common programs, read off the main thread each time the editor is shown, with the
// programs' paths resolved) and the inspection of a chosen desktop entry or program file
// into a rule. The lists offer only what the draft does not cover yet and what matches the
// search. An addition holds the editor's busy flag and puts an inspection failure into its
// error line; nothing is added while the saved rules cannot be read. Main thread.

#include "ApplicationLibrary/catalog/KelvraAppFilterCandidate.h"
#include "ApplicationLibrary/routing/KelvraAppFilterCandidateFilter.h"
#include "ApplicationLibrary/routing/KelvraAppFilterEditorEnvironment.h"
#include "Library/storage/KelvraAppFilterPolicy.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace kelvra {

class KelvraAppFilterDraft;
class KelvraAppFilterWork;

class KelvraAppFilterAdding : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<kelvra::KelvraAppFilterCandidate> installed READ installed NOTIFY candidatesChanged)
    Q_PROPERTY(QList<kelvra::KelvraAppFilterCandidate> programs READ programs NOTIFY candidatesChanged)
    Q_PROPERTY(bool loadingApps READ loadingApps NOTIFY loadingAppsChanged)

public:
    // `environment` gives the lists and the store whose readability is checked.
    KelvraAppFilterAdding(const KelvraAppFilterEditorEnvironment& environment, KelvraAppFilterDraft& draft, KelvraAppFilterWork& work,
        QObject* parent = nullptr);

    const QList<KelvraAppFilterCandidate>& installed() const { return m_installed; }
    const QList<KelvraAppFilterCandidate>& programs() const { return m_programs; }
    // The lists are being read (also before the first reading).
    bool loadingApps() const { return m_loadingApps; }

    // Marks the lists as loading and reads them anew; the lists keep the catalog's order.
    QCoro::Task<void> loadCandidates();
    // The candidates on offer: not covered by the draft, not protected, matching `search`.
    QList<KelvraAppFilterCandidate> filteredPrograms(const QString& search) const;
    QList<KelvraAppFilterCandidate> filteredApplications(const QString& search) const;

    // Inspects the file and puts its rule into the draft (KelvraAppFilterDraft::insert).
    QCoro::Task<void> addRule(QString path, KelvraAppFilterRule::Kind kind, KelvraAppFilterAction action);
    QCoro::Task<void> addCandidate(const KelvraAppFilterCandidate& candidate, KelvraAppFilterAction action);

Q_SIGNALS:
    void candidatesChanged();
    void loadingAppsChanged();

private:
    using Self = QPointer<KelvraAppFilterAdding>;
    static QCoro::Task<void> runLoad(Self self);
    static QCoro::Task<void> runAddRule(Self self, QString path, KelvraAppFilterRule::Kind kind, KelvraAppFilterAction action);
    void setLoadingApps(bool loading);

    const KelvraAppFilterEditorEnvironment& m_environment;
    KelvraAppFilterDraft& m_draft;
    KelvraAppFilterWork& m_work;
    QList<KelvraAppFilterCandidate> m_installed;
    QList<KelvraAppFilterCandidate> m_programs;
    // The programs' paths with their links resolved, read with the lists.
    KelvraAppFilterCandidateFilter::ResolvedPaths m_resolvedPaths;
    bool m_loadingApps = true;
};

} // namespace kelvra
