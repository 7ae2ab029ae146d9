#pragma once
// What the models of the tool test pages (network quality, STUN) share: the chosen outbound,
// the phase, whether a run goes, and the runs themselves. A run goes in this process's own
// engine, or inside kelvra-system when the screen says so; the engine's reports come back on
// its thread and are re-posted here (ToolTestReportPoster). Each run carries a generation:
// reports of an earlier run are dropped, starting a run stops the one before, and a session
// that arrives after a cancel is closed at once.

#include "ApplicationLibrary/foundation/BaseViewModel.h"
#include "ApplicationLibrary/tools/OutboundSelectable.h"
#include "Library/engine/ZovavuToolTest.h"
#include "Library/tunnel/ZovavuTestSession.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>

namespace kelvra {

// Destroying the model stops its run (the session closes, the local test is cancelled) and
// announces nothing: its page is being torn down around it (ToolTestPage.h).
class ToolTestViewModel : public BaseViewModel, public OutboundSelectable {
    Q_OBJECT
    Q_PROPERTY(int phase READ phase NOTIFY resultsChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(QString selectedOutbound READ selectedOutbound WRITE setSelectedOutbound NOTIFY selectedOutboundChanged)

public:
    ~ToolTestViewModel() override;

    // -1 before a run has reported.
    qint32 phase() const { return m_phase; }

    bool isRunning() const override { return m_running; }
    bool isRunningThroughService() const override { return m_running && m_throughService; }
    QString selectedOutbound() const override { return m_selectedOutbound; }
    void setSelectedOutbound(const QString& tag) override;
    void cancelTest() override;
    const CommandTarget* commandTarget() const override { return m_target; }
    QObject* selectableObject() override { return this; }
    QMetaObject::Connection onSelectedOutboundChanged(QObject* context, std::function<void()> changed) override;

    // From the engine's reports (on this thread), for the run of `generation`.
    void applyError(quint64 generation, const std::optional<QString>& message);

Q_SIGNALS:
    void resultsChanged();
    void isRunningChanged();
    void selectedOutboundChanged();

protected:
    // Starts a run inside kelvra-system; returns the session, whose end closes it, or throws.
    using SessionStart = std::function<QCoro::Task<std::shared_ptr<ZovavuTestSession>>()>;

    ToolTestViewModel(const CommandTarget* target, QObject* parent);

    // Stops the run before, forgets the phase and the figures (`clearFigures`), announces
    // them and marks a run going. Returns the new run's generation.
    quint64 beginRun(const std::function<void()>& clearFigures);
    // The run goes in this process's engine; `test` has been started.
    void runStandalone(std::shared_ptr<ZovavuToolTest> test) { m_standaloneTest = std::move(test); }
    // The run goes inside kelvra-system; a failure to start becomes the alert of `action`.
    QCoro::Task<void> runThroughService(quint64 generation, SessionStart start, QString action);
    // Whether a report of `generation` belongs to the run going now.
    bool isCurrent(quint64 generation) const { return generation == m_generation && m_running; }
    void setPhase(qint32 phase) { m_phase = phase; }
    // The run has ended on its own; dropping the handles stops nothing.
    void endRun();

private:
    void setRunning(bool running);
    void releaseRun();

    const CommandTarget* m_target;
    qint32 m_phase = -1;
    bool m_running = false;
    // Where the current run goes: inside kelvra-system (or a remote engine), or here.
    bool m_throughService = false;
    QString m_selectedOutbound;
    quint64 m_generation = 0;
    std::shared_ptr<ZovavuToolTest> m_standaloneTest;
    std::shared_ptr<ZovavuTestSession> m_session;
};

// The handler a run reports to: the engine calls it on its thread, and every report is
// re-posted to the main thread, where the model (if it still exists) decides whether it
// belongs to the current run.
template <typename Model, typename Handler>
class ToolTestReportPoster final : public Handler {
public:
    ToolTestReportPoster(Model* model, quint64 generation) : m_model(model), m_generation(generation) {}

    void onProgress(const typename Handler::ProgressType& progress) override
    {
        post([progress](Model* model, quint64 generation) { model->applyProgress(generation, progress); });
    }
    void onResult(const typename Handler::ResultType& result) override
    {
        post([result](Model* model, quint64 generation) { model->applyResult(generation, result); });
    }
    void onError(const std::optional<QString>& message) override
    {
        post([message](Model* model, quint64 generation) { model->applyError(generation, message); });
    }

private:
    template <typename Apply>
    void post(Apply apply)
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [model = m_model, generation = m_generation, apply] {
                if (model) {
                    apply(model.data(), generation);
                }
            },
            Qt::QueuedConnection);
    }

    QPointer<Model> m_model;
    quint64 m_generation;
};

} // namespace kelvra
