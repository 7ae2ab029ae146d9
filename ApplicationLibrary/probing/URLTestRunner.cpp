/*
 * Brings up a command server, its service and a command client in the constructor, and takes the
 * client and the service down in stop(). The handler is shared with the client, so the delays it
 * collects are there for whoever waits on handler(). The objects are created first and started
 * last: a failure before start() only throws, while a later one is unwound by hand. stop() does
 * not close the server; that is left to the caller.
 */
#include "ApplicationLibrary/probing/URLTestRunner.h"

#include "ApplicationLibrary/probing/KelvraURLTestCoreConfig.h"
#include "ApplicationLibrary/probing/URLTestError.h"
#include "ApplicationLibrary/probing/URLTestPlatformInterface.h"
#include "ApplicationLibrary/probing/URLTestServerHandler.h"

#include <exception>

namespace kelvra {
namespace {

template <typename F>
void ignoringFailure(F work)
{
    // Swallows an exception of any type, so that a failing cleanup step does not keep the next one
    // from running.
    try {
        work();
    } catch (...) {
    }
}

} // namespace

URLTestRunner::URLTestRunner(const QList<URLTestEntry>& entries, bool perProfileGroups, bool expectAllTags, bool withGroups,
    const QString& testURL, const std::optional<QString>& interfaceName, bool authenticated,
    URLTestClientHandler::DelayCallback onDelay)
{
    auto platform = std::make_shared<URLTestPlatformInterface>();
    auto serverHandler = std::make_shared<URLTestServerHandler>();
    m_server = ZovavuNewCommandServer(serverHandler, platform);
    if (!m_server) {
        throw URLTestError(URLTestError::serverUnavailable);
    }
    m_handler = std::make_shared<URLTestClientHandler>(std::move(onDelay));
    // Done before the client exists, so that no early report is lost for want of an expected tag.
    // When expectAllTags is false, nothing is recorded until the caller calls expect() on the
    // handler.
    if (expectAllTags) {
        QSet<QString> tags;
        for (const URLTestEntry& entry : entries) {
            tags.insert(entry.tag);
        }
        m_handler->expect(tags);
    }
    ZovavuCommandClientOptions options;
    options.addCommand(ZovavuCommandOutbounds);
    m_client = ZovavuNewCommandClient(m_handler, options);
    if (!m_client) {
        throw URLTestError(URLTestError::clientUnavailable);
    }
    const QString configuration = KelvraZovavuURLTestService::makeCoreConfiguration(
        entries, perProfileGroups, withGroups, testURL, interfaceName, authenticated);
    try {
        m_server->start();
        m_server->startOrReloadService(configuration, ZovavuOverrideOptions());
        m_client->connect();
    } catch (...) {
        // Kept so that the caller gets the error that stopped the start. Cleanup runs the same way
        // whichever of the three steps failed, so disconnect() may meet a client that never
        // connected.
        const std::exception_ptr error = std::current_exception();
        ignoringFailure([this] { m_client->disconnect(); });
        ignoringFailure([this] { m_server->closeService(); });
        m_server->close();
        std::rethrow_exception(error);
    }
}

void URLTestRunner::stop()
{
    std::exception_ptr disconnectError;
    try {
        m_client->disconnect();
    } catch (...) {
        disconnectError = std::current_exception();
    }
    std::exception_ptr closeError;
    try {
        m_server->closeService();
    } catch (...) {
        closeError = std::current_exception();
    }
    // When both steps failed, the disconnect error wins and the close error is dropped.
    if (disconnectError) {
        std::rethrow_exception(disconnectError);
    }
    if (closeError) {
        std::rethrow_exception(closeError);
    }
}

} // namespace kelvra
