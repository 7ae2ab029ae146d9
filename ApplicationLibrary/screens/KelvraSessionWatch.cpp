#include "ApplicationLibrary/screens/KelvraSessionWatch.h"

#include "ApplicationLibrary/account/KelvraAccountStore.h"

#include <limits>

namespace kelvra {

KelvraSessionWatch::KelvraSessionWatch(KelvraAccountStore& accountStore, QObject* parent)
    : QObject(parent)
    , m_accountStore(&accountStore)
{
    m_expiry.setSingleShot(true);
    m_expiry.setTimerType(Qt::PreciseTimer);
    connect(&m_expiry, &QTimer::timeout, this, [this] {
        // A timer may fire a little early; wait for the moment itself.
        watchExpiry();
        if (!m_expiry.isActive()) {
            Q_EMIT changed();
        }
    });
    connect(&accountStore, &KelvraAccountStore::sessionChanged, this, [this] {
        watchExpiry();
        Q_EMIT changed();
    });
    watchExpiry();
}

bool KelvraSessionWatch::signedIn() const
{
    return m_accountStore && m_accountStore->session() && m_accountStore->session()->isValid();
}

void KelvraSessionWatch::watchExpiry()
{
    m_expiry.stop();
    if (!signedIn() || !m_accountStore->session()->expiresAt) {
        return;
    }
    const qint64 remaining = QDateTime::currentDateTimeUtc().msecsTo(*m_accountStore->session()->expiresAt) + 1;
    // Sessions that end weeks from now are past any timer; the screen is long closed by then.
    if (remaining > 0 && remaining < std::numeric_limits<int>::max()) {
        m_expiry.start(int(remaining));
    }
}

} // namespace kelvra
