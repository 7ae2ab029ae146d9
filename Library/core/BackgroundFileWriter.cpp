/*
 * Passes the newest content from submitting threads to one writer thread through a single pending
 * slot, guarded with the counters by one mutex. run() empties the slot, writes without the lock,
 * then publishes how far it got, which is what flush() waits for. One condition variable serves
 * both directions, hence notify_all throughout.
 */
#include "Library/core/BackgroundFileWriter.h"

#include "Library/core/FilePath.h"
#include "Library/core/AtomicFile.h"
#include "Library/core/Error.h"
#include "Library/core/KelvraProtectedFile.h"
#include "Library/core/SystemLog.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace kelvra {
namespace {

const SystemLog kBackgroundFileWriterLog("BackgroundFileWriter");

} // namespace

BackgroundFileWriter::BackgroundFileWriter(const char* name) : m_name(name) {}

BackgroundFileWriter::~BackgroundFileWriter()
{
    {
        // Set under the lock, so the writer cannot miss it between testing its condition and going
        // to sleep.
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void BackgroundFileWriter::submit(QString path, Content content)
{
    submit(Path([path = std::move(path)] { return path; }), std::move(content));
}

void BackgroundFileWriter::submit(Path path, Content content)
{
    // What it replaces is released after the lock: it may hold the last copy of a large text.
    Content replaced;
    {
        const std::lock_guard lock(m_mutex);
        m_path = std::move(path);
        replaced = std::exchange(m_pending, std::move(content));
        // Counts replaced submissions too, so flush() can wait for a number whose own content was
        // never written.
        ++m_submitted;
        // Started with the first write, so a process that never writes has no thread.
        if (!m_thread.joinable() && !m_stopping) {
            // The new thread blocks on the mutex in run() until this call lets go of it.
            m_thread = std::thread([this] { run(); });
        }
    }
    m_changed.notify_all();
}

void BackgroundFileWriter::flush()
{
    std::unique_lock lock(m_mutex);
    const std::uint64_t target = m_submitted;
    m_changed.wait(lock, [&] { return m_written >= target || !m_thread.joinable(); });
}

std::uint64_t BackgroundFileWriter::completedWrites() const
{
    const std::lock_guard lock(m_mutex);
    return m_writes;
}

bool BackgroundFileWriter::wroteOn(std::thread::id thread) const
{
    const std::lock_guard lock(m_mutex);
    return m_writes > 0 && m_writerThread == thread;
}

void BackgroundFileWriter::run()
{
    std::unique_lock lock(m_mutex);
    m_writerThread = std::this_thread::get_id();
    for (;;) {
        m_changed.wait(lock, [this] { return m_pending || m_stopping; });
        // Stopping ends the loop only once the slot is empty, so content still waiting at
        // destruction is written first.
        if (!m_pending) {
            return;
        }
        Content content = std::exchange(m_pending, {});
        Path path = m_path;
        // Taken together with the content: if submissions 2 and 3 arrive during write 1, the next
        // write covers 3, and m_written goes from 1 to 3 while m_writes reaches 2.
        const std::uint64_t covered = m_submitted;
        lock.unlock();
        writeOne(path, content);
        // Released before the lock is taken again, so a caller never waits on it.
        content = {};
        path = {};
        lock.lock();
        m_written = covered;
        ++m_writes;
        m_changed.notify_all();
    }
}

void BackgroundFileWriter::writeOne(const Path& pathSource, const Content& content)
{
    try {
        const QString path = pathSource();
        if (!FilePath::createPrivatePath(QFileInfo(path).absolutePath())) {
            kBackgroundFileWriterLog.warning(QStringLiteral("%1: no folder for %2").arg(QLatin1String(m_name), path));
            return;
        }
        AtomicFile::write(path, content(), AtomicFile::Access::ownerOnly, KelvraProtectedFile::markNotForBackup);
    } catch (const std::exception& error) {
        // Swallowed here, so run() counts the failed attempt as done and flush() does not wait
        // forever.
        kBackgroundFileWriterLog.warning(QStringLiteral("%1 not written: %2").arg(QLatin1String(m_name), describeError(error)));
    }
}

} // namespace kelvra
