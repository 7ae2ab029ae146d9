#include "ApplicationLibrary/dashboard/ClashModeSender.h"

#include "ApplicationLibrary/dashboard/DashboardWords.h"
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"

#include <QPointer>

namespace kelvra {

ClashModeSender::ClashModeSender(QObject* parent) : BaseViewModel(parent) {}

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
    QPointer<ClashModeSender> self(this);
    m_sending = true;
    for (;;) {
        try {
            co_await CommandTarget::standaloneClient()->setClashMode(mode);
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
        mode = *m_waiting;
        m_waiting.reset();
    }
    m_sending = false;
}

} // namespace kelvra
