#pragma once
// A test running inside kelvra-system on a connection of its own: the host streams the
// test's reports on it, and ending the session (close() or destruction) closes the
// connection, which stops the test there. After that no report is delivered. Main thread.

#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>

namespace kelvra {

class TunnelSocket;

class ZovavuTestSession {
public:
    // Called for each event of the connection; returns true when the event ended the test.
    using Deliver = std::function<bool(const QString& name, const QJsonObject& data)>;
    // Called once when the host goes away before the test ended.
    using Lost = std::function<void()>;

    ZovavuTestSession(std::unique_ptr<TunnelSocket> socket, Deliver deliver, Lost lost);
    virtual ~ZovavuTestSession();
    ZovavuTestSession(const ZovavuTestSession&) = delete;
    ZovavuTestSession& operator=(const ZovavuTestSession&) = delete;

    TunnelSocket* socket() const { return m_socket.get(); }
    void close();

protected:
    // A session without a connection, for stand-ins of the host.
    ZovavuTestSession();

private:
    std::unique_ptr<TunnelSocket> m_socket;
};

using ZovavuNetworkQualityTestSession = ZovavuTestSession;
using ZovavuSTUNTestSession = ZovavuTestSession;
using ZovavuTailscaleStatusSubscription = ZovavuTestSession;
using ZovavuTailscalePingSession = ZovavuTestSession;

} // namespace kelvra
