#pragma once
// Runs the application's tunnel operations one at a time: a start or stop waits for the
// one before it (first come, first served). Each operation gets a cancellation token;
// cancelStarts() cancels every start that is running or waiting, which is how "stop all"
// interrupts a start. `generation` changes whenever a newer operation begins, so a
// watcher can tell that its operation was superseded.

#include "Library/core/AsyncMutex.h"
#include "Library/core/CancellationToken.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace kelvra {

class VPNOperationCoordinator : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(bool desiredRunning READ desiredRunning NOTIFY desiredRunningChanged)
    Q_PROPERTY(quint64 generation READ generation NOTIFY generationChanged)

public:
    using Operation = std::function<QCoro::Task<void>()>;

    // The application's coordinator, which ExtensionProfile runs its operations through
    // (built by app/).
    static VPNOperationCoordinator& shared();
    explicit VPNOperationCoordinator(QObject* parent = nullptr) : QObject(parent) {}

    bool isBusy() const { return m_active > 0; }
    bool desiredRunning() const { return m_desiredRunning; }
    quint64 generation() const { return m_generation; }

    // Awaits its turn, then the operation; passes the operation's error on. Throws
    // CancelledError when cancelled while waiting for its turn, or when the coordinator
    // was destroyed meanwhile (an operation already running ends as it would).
    QCoro::Task<void> run(bool running, QString operationName, Operation operation);

    // The token of the operation running now (a fresh, never-cancelled one outside).
    CancellationToken currentToken() const { return m_currentToken; }
    QString currentOperationName() const { return m_currentName; }
    void cancelStarts();

Q_SIGNALS:
    void isBusyChanged();
    void desiredRunningChanged();
    void generationChanged();

private:
    struct Entry {
        quint64 id;
        bool running;
        CancellationToken token;
    };

    AsyncMutex m_mutex;
    QList<Entry> m_entries;
    CancellationToken m_currentToken;
    QString m_currentName;
    quint64 m_nextEntry = 0;
    int m_active = 0;
    bool m_desiredRunning = false;
    quint64 m_generation = 0;
};

} // namespace kelvra
