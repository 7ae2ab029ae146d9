#pragma once
// A listening Unix-domain stream socket that never stops listening of its own accord.
// QLocalServer closes itself, and removes its socket file, at the first accept that fails,
// as one does when the process is out of descriptors; here such a failure pauses accepting
// for kPause, the connection waiting in the queue meanwhile, and any other failure passes
// over that one connection. It takes at most kBatch connections per turn of the event loop.
// Main thread.

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

class QSocketNotifier;

namespace kelvra {

class UnixSocketListener : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kPause { 200 };
    static constexpr int kBatch = 64;

    explicit UnixSocketListener(QObject* parent = nullptr);
    // Stops listening; the socket file stays (its owner decides about it).
    ~UnixSocketListener() override;

    // Listens at `path`, for this user only; false with errorString() when it cannot. The
    // caller has removed what was there.
    bool listen(const QString& path);
    QString errorString() const { return m_error; }

Q_SIGNALS:
    // A new connection; the receiver owns `descriptor` (non-blocking, closed on exec).
    void connectionAccepted(int descriptor);

private:
    void acceptPending();
    void pause(int error);

    int m_descriptor = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer m_resume;
    QString m_error;
    bool m_pauseReported = false;
};

} // namespace kelvra
