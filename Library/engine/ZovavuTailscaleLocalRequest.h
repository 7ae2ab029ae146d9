#pragma once
// One HTTP/1.1 request to tailscaled's local API on its Unix socket (a connection of its
// own, header Host "local-tailscaled.sock"); ZovavuTailscaleResponseReader reads the answer.
// A plain request reports `finished` once with the whole body (at most kMaxBodyBytes) or
// `failed`, within its time limit. A stream request (the IPN bus) has the limit only until
// the head arrives; then it reports every line of the body by `line` until the daemon
// closes it (`failed`) or abort(). Exactly one of `finished`/`failed` ends a request; after
// abort() nothing is reported. Main thread.

#include "Library/engine/ZovavuTailscaleResponseReader.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>

class QLocalSocket;
class QTimer;

namespace kelvra {

class ZovavuTailscaleLocalRequest : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype kMaxBodyBytes = ZovavuTailscaleResponseReader::kMaxBodyBytes;
    static constexpr std::chrono::seconds kTimeLimit { 15 };

    enum class Kind { plain, stream };

    // The socket the setting KELVRA_TAILSCALED_SOCKET names, else tailscaled's default.
    static QString socketPath();

    ZovavuTailscaleLocalRequest(Kind kind, QByteArray method, QByteArray target, QByteArray body, QObject* parent = nullptr);
    ~ZovavuTailscaleLocalRequest() override;

    void start();
    void abort();

Q_SIGNALS:
    void finished(int status, const QByteArray& body);
    void line(const QByteArray& line);
    void failed(int status, const QString& message);

private:
    void consume();
    void endOfConnection();
    void report(const ZovavuTailscaleResponseReader::Progress& progress);
    void fail(int status, const QString& message);

    Kind m_kind;
    QByteArray m_method;
    QByteArray m_target;
    QByteArray m_requestBody;
    QLocalSocket* m_socket = nullptr;
    QTimer* m_timer = nullptr;
    ZovavuTailscaleResponseReader m_reader;
    bool m_done = false;
};

} // namespace kelvra
