/*
 * Pairs a file descriptor holding an exclusive flock with the outcome of the attempt to get it.
 * take() fills the object step by step, and each early return carries the state that explains it.
 * Ownership then moves from object to object, and the last owner closes the descriptor through
 * release().
 */
#include "MacLibrary/SingleInstanceLock.h"

#include "Library/core/FilePath.h"

#include <QFile>

#include <exception>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kelvra {

// The source is left with -1 and notTried, so its destructor closes nothing and the lock survives
// the move.
SingleInstanceLock::SingleInstanceLock(SingleInstanceLock&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
    , m_state(std::exchange(other.m_state, State::notTried))
{
}

SingleInstanceLock& SingleInstanceLock::operator=(SingleInstanceLock&& other) noexcept
{
    if (this != &other) {
        // Closes the descriptor held so far; overwriting it unclosed would leak it and keep its
        // lock.
        release();
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_state = std::exchange(other.m_state, State::notTried);
    }
    return *this;
}

SingleInstanceLock::~SingleInstanceLock() { release(); }

void SingleInstanceLock::release()
{
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
        m_descriptor = -1;
    }
}

QString SingleInstanceLock::path() { return FilePath::runtimeDirectory() + QStringLiteral("/kelvra-app.lock"); }

SingleInstanceLock SingleInstanceLock::take()
{
    SingleInstanceLock lock;
    QString file;
    try {
        file = path();
    } catch (const std::exception&) {
        // A runtime directory that is not ours (FileError): no lock file can be trusted there.
        lock.m_state = State::unavailable;
        return lock;
    }
    // O_CLOEXEC matters for the lock: flock belongs to the open file, so a child program
    // inheriting the descriptor would keep it held after this process ends.
    lock.m_descriptor = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock.m_descriptor < 0) {
        lock.m_state = State::unavailable;
        return lock;
    }
    if (::flock(lock.m_descriptor, LOCK_EX | LOCK_NB) != 0) {
        lock.release();
        lock.m_state = State::heldByAnother;
        return lock;
    }
    lock.m_state = State::held;
    return lock;
}

} // namespace kelvra
