/*
 * Sends chosen modes in turn from a single coroutine loop: m_sending marks it as running, and
 * m_waiting holds the one choice that came in meanwhile.
 */
#include "ApplicationLibrary/dashboard/ClashModeSender.h"

#include "ApplicationLibrary/dashboard/DashboardWords.h"
#include "Library/tunnel/CommandClient.h"
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"

#include <QPointer>

namespace kelvra {

ClashModeSender::ClashModeSender(CommandClient* client, QObject* parent)
    : BaseViewModel(parent)
    , m_client(client)
{
}

void ClashModeSender::send(const QString& mode)
{
    if (m_sending) {
        m_waiting = mode;
        return;
    }
    sendWaiting(mode);
}

QCoro::Task<void> ClashModeSender::sendWaiting(QString mode)
{
    // This object can be deleted during the await, so self is checked before members are touched
    // again.
    QPointer<ClashModeSender> self(this);
    m_sending = true;
    while (m_client) {
        try {
            co_await m_client->standaloneClient()->setClashMode(mode);
        } catch (...) {
            if (self) {
                presentError(std::current_exception(), DashboardWords::setClashMode);
            }
        }
        if (!self) {
            co_return;
        }
        if (!m_waiting) {
            break;
        }
        // If B and then C are chosen while A is being sent, this is C.
        mode = *m_waiting;
        m_waiting.reset();
    }
    m_sending = false;
}

} // namespace kelvra
