#pragma once
// One asynchronous action of a screen at a time, and whether it runs: what a widget shows as
// busy (a spinner, a disabled control) while the action it started runs, and what it does
// once it ended. The action is kept in the task's frame, so it may delete the owner of this
// run while it runs; isRunningChanged and finished come only while this run lives. An
// action that throws is logged (a cancellation silently): a screen's own failures belong in
// its view model's alert, which the action sets.

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>

namespace kelvra {

class ActionRun : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)

public:
    using Action = std::function<QCoro::Task<void>()>;

    explicit ActionRun(QObject* parent = nullptr);

    bool isRunning() const { return m_running; }
    // Starts `action` unless one runs already; whether it started.
    bool start(Action action);

Q_SIGNALS:
    void isRunningChanged();
    void finished();

private:
    QCoro::Task<void> run(Action action);
    void setRunning(bool running);

    bool m_running = false;
};

// Awaits `operation` of `model` with `arguments` when the model still lives at the start:
// what a control of a screen runs on its view model.
template <typename Model, typename... Parameters, typename... Arguments>
QCoro::Task<void> whileAlive(QPointer<Model> model, QCoro::Task<void> (Model::*operation)(Parameters...), Arguments... arguments)
{
    if (model) {
        co_await (model.data()->*operation)(std::move(arguments)...);
    }
}

} // namespace kelvra
