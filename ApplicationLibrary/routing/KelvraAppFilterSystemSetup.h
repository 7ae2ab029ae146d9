#pragma once
// The editor's two recovery paths: setting up the tunnel service and the helper that
// per-application rules need, without connecting (refused outside the install folder, while
// the tunnel connects, runs or stops, and while any operation runs); and starting over from
// an unreadable rules file, which keeps a copy of it and saves the empty policy. Set-up
// holds the editor's busy flag from start to end; its outcome goes into the notice or error
// line. Main thread.

#include "ApplicationLibrary/routing/KelvraAppFilterEditorEnvironment.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>

namespace kelvra {

class KelvraAppFilterDraft;
class KelvraAppFilterSaving;
class KelvraAppFilterStatusMonitor;
class KelvraAppFilterWork;

class KelvraAppFilterSystemSetup : public QObject {
    Q_OBJECT

public:
    KelvraAppFilterSystemSetup(const KelvraAppFilterEditorEnvironment& environment, KelvraAppFilterDraft& draft,
        KelvraAppFilterStatusMonitor& status, KelvraAppFilterWork& work, KelvraAppFilterSaving& saving, QObject* parent = nullptr);

    QCoro::Task<void> setUpSystemComponents();
    // Keeps a copy of the unreadable file and saves the empty policy; the store's refusal
    // goes into the error line and changes nothing else.
    void startOver();

private:
    using Self = QPointer<KelvraAppFilterSystemSetup>;
    static QCoro::Task<void> runSetUp(Self self);
    // Awaits one set-up call. A failure ends set-up: its description goes to `error` (none
    // for a cancellation) and `working` is cleared. False when set-up must end, also when
    // the editor is gone.
    static QCoro::Task<bool> setUpStep(Self self, std::function<QCoro::Task<void>()> step);
    bool canSetUp() const;

    const KelvraAppFilterEditorEnvironment& m_environment;
    KelvraAppFilterDraft& m_draft;
    KelvraAppFilterStatusMonitor& m_status;
    KelvraAppFilterWork& m_work;
    KelvraAppFilterSaving& m_saving;
};

} // namespace kelvra
