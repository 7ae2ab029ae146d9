#include "ApplicationLibrary/engine/ConnectionRowActions.h"

#include "Library/tunnel/ZovavuStandaloneCommandClient.h"

namespace kelvra {

ConnectionRowActions::ConnectionRowActions(QObject* parent) : BaseViewModel(parent) {}

void ConnectionRowActions::closeConnection(const QString& id)
{
    runWithAlert([id]() -> QCoro::Task<void> { co_await CommandTarget::standaloneClient()->closeConnection(id); }, closeAction);
}

} // namespace kelvra
