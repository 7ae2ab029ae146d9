#pragma once
// Saving the editor's draft, and what happens to the saved rules by the tunnel's state:
// applied to the running tunnel ("Save and apply now", "Apply now"), kept for the next
// connection, or written into the prepared engine profile through the coordinator while
// the tunnel is down. Each operation holds the editor's busy flag, clears both message
// lines, puts its outcome into one of them and asks the status again where that tells the
// user something new. A cancellation never produces a message. Main thread.

#include "ApplicationLibrary/routing/KelvraAppFilterEditorEnvironment.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace kelvra {

class KelvraAppFilterDraft;
class KelvraAppFilterStatusMonitor;
class KelvraAppFilterWork;

class KelvraAppFilterSaving : public QObject {
    Q_OBJECT

public:
    // The coordinator's names of the two tunnel operations.
    static inline const QString prepareOperation = QStringLiteral("operation");
    static inline const QString applyOperation = QStringLiteral("apply-app-filter");

    KelvraAppFilterSaving(const KelvraAppFilterEditorEnvironment& environment, KelvraAppFilterDraft& draft,
        KelvraAppFilterStatusMonitor& status, KelvraAppFilterWork& work, QObject* parent = nullptr);

    // Save and Save-and-apply may be pressed: not working, unsaved changes, a readable file.
    bool canSave() const;
    // "Save and apply now" is offered: the tunnel service mode with a running tunnel.
    bool offersSaveAndApply() const;

    // Writes the draft; `apply` also applies it to a running tunnel. Never throws.
    QCoro::Task<void> save(bool apply);
    // "Apply now": the saved rules to the running tunnel. Never throws.
    QCoro::Task<void> applyNow();
    // Throws CancelledError when nothing could be attempted (no running tunnel, coordinator
    // busy) or the operation gave up; otherwise the operation's error.
    QCoro::Task<void> applyToRunningTunnel();

private:
    using Self = QPointer<KelvraAppFilterSaving>;
    static QCoro::Task<void> runSave(Self self, bool apply);
    static QCoro::Task<void> saveWhileRunning(Self self, bool apply);
    static QCoro::Task<void> prepareForNextConnection(Self self);
    static QCoro::Task<void> runApplyNow(Self self);
    static QCoro::Task<void> runApply(Self self);
    // Awaits `operation`: its success shows `notice`, a cancellation only gives the busy
    // flag back, another failure shows its description; then finish().
    static QCoro::Task<void> runAndFinish(Self self, std::function<QCoro::Task<void>()> operation, std::optional<QString> notice);
    // Asks the status again, then gives the busy flag back.
    static QCoro::Task<void> finish(Self self);

    const KelvraAppFilterEditorEnvironment& m_environment;
    KelvraAppFilterDraft& m_draft;
    KelvraAppFilterStatusMonitor& m_status;
    KelvraAppFilterWork& m_work;
};

} // namespace kelvra
