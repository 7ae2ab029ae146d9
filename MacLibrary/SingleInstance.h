#pragma once
// One running application per user and KELVRA_HOME. The first process takes a lock file in
// the 0700 runtime directory and listens on a local socket beside it; a later launch finds
// the lock taken, hands its arguments (relative paths made absolute) to the first one
// through the socket and ends with status 0. Launching the program again is how the user
// brings a program hidden to the tray back (the counterpart of clicking its Dock icon).
//
// Protocol: the later process sends one JSON object {"version":1,"arguments":[...]} and a
// line feed (at most kMaxMessageBytes); the first answers "ok" and a line feed. A peer of
// another user is refused.

#include "MacLibrary/SingleInstanceLock.h"

#include <QObject>
#include <QStringList>

#include <chrono>

class QLocalServer;

namespace kelvra {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kMaxMessageBytes = 1 << 20;

    // `lock`: the lock the launch already took, if it did.
    explicit SingleInstance(SingleInstanceLock lock = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock and listens; false when another process holds the lock.
    bool becomePrimary();
    // Hands `arguments` to the first process; true once it confirmed them. Retries while
    // that process is still starting, at most `timeout`.
    static bool handOver(const QStringList& arguments, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Arguments as a later launch sends them: a relative file path becomes absolute
    // against the launch's working directory; options and links stay as they are.
    static QStringList absoluteArguments(const QStringList& arguments);

    static QString socketPath();

Q_SIGNALS:
    // A later launch handed these arguments over (without the program name).
    void launched(const QStringList& arguments);

private:
    void accept();

    QLocalServer* m_server = nullptr;
    SingleInstanceLock m_lock;
};

} // namespace kelvra
