/*
 * Lets one operation at a time into the editor and publishes its outcome. begin takes the flag,
 * and end or endAfter gives it back. The setters store a value before they signal and stay silent
 * when it is unchanged, so a slot that reads the object back sees the new state.
 */
#include "ApplicationLibrary/routing/KelvraAppFilterWork.h"

#include "ApplicationLibrary/routing/KelvraAppFilterWords.h"

namespace kelvra {

bool KelvraAppFilterWork::begin()
{
    // Test and set need no lock: both run on the main thread with no suspension between them.
    if (m_working) {
        return false;
    }
    setWorking(true);
    return true;
}

void KelvraAppFilterWork::setWorking(bool working)
{
    if (m_working != working) {
        m_working = working;
        Q_EMIT workingChanged();
    }
}

void KelvraAppFilterWork::setNotice(std::optional<QString> notice)
{
    if (m_notice != notice) {
        m_notice = std::move(notice);
        Q_EMIT noticeChanged();
    }
}

void KelvraAppFilterWork::setError(std::optional<QString> error)
{
    if (m_error != error) {
        m_error = std::move(error);
        Q_EMIT errorChanged();
    }
}

void KelvraAppFilterWork::fail(std::exception_ptr failure) { setError(KelvraAppFilterWords::describe(std::move(failure))); }

QCoro::Task<void> KelvraAppFilterWork::endAfter(QPointer<KelvraAppFilterWork> work, QCoro::Task<void> refresh)
{
    co_await std::move(refresh);
    // Read only after the wait, during which the object may have been destroyed; the QPointer is
    // null then.
    if (work) {
        work->end();
    }
}

} // namespace kelvra
