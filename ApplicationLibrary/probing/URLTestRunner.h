#pragma once
// One temporary, in-process engine that exists only to URL-test server profiles: its
// command server (with the temporary platform interface and server handler), the service
// running the configuration of KelvraURLTestCoreConfig, and a command client subscribed to
// the outbounds stream whose handler collects the delays.
//
// Creation throws when any step fails and then leaves nothing running. Callers stop() the
// runner (ignoring its failure) and then close() its server. Destroying a runner releases
// the three objects.

#include "ApplicationLibrary/probing/URLTestClientHandler.h"
#include "ApplicationLibrary/probing/URLTestEntry.h"
#include "Library/engine/ZovavuCommandClient.h"
#include "Library/engine/ZovavuCommandServer.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace kelvra {

class URLTestRunner {
public:
    URLTestRunner(const QList<URLTestEntry>& entries, bool perProfileGroups, bool expectAllTags, bool withGroups,
        const QString& testURL, const std::optional<QString>& interfaceName, bool authenticated,
        URLTestClientHandler::DelayCallback onDelay = {});
    URLTestRunner(const URLTestRunner&) = delete;
    URLTestRunner& operator=(const URLTestRunner&) = delete;

    // Disconnects the client, then closes the service in any case; throws the first failure.
    void stop();

    URLTestClientHandler& handler() const { return *m_handler; }
    // For work that may outlive the runner, such as a cancellation hook on another thread.
    std::shared_ptr<URLTestClientHandler> sharedHandler() const { return m_handler; }
    ZovavuCommandServer& server() const { return *m_server; }
    ZovavuCommandClient& client() const { return *m_client; }

private:
    std::shared_ptr<URLTestClientHandler> m_handler;
    std::shared_ptr<ZovavuCommandServer> m_server;
    std::shared_ptr<ZovavuCommandClient> m_client;
};

} // namespace kelvra
