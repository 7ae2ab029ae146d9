#pragma once
// Keeps one file up to date from a thread of its own: the caller hands over the newest
// content (as a function that produces the bytes, run on the writer's thread) and returns at
// once; content handed over while a write runs replaces what is still waiting, so a burst of
// changes costs one more write, never one per change. Each write is atomic and protected
// (0600), so the file on disk is always a complete earlier or newer version. Whatever is
// waiting is written before the writer is destroyed (at process exit for a static one).

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace kelvra {

class BackgroundFileWriter {
public:
    using Content = std::function<QByteArray()>;
    // The file's path, resolved on the writer's thread: finding a data folder makes sure it
    // exists and is private (a stat and a chmod), which waits on the disk behind a write.
    using Path = std::function<QString()>;

    // `name` names the writer in log lines.
    explicit BackgroundFileWriter(const char* name);
    ~BackgroundFileWriter();
    BackgroundFileWriter(const BackgroundFileWriter&) = delete;
    BackgroundFileWriter& operator=(const BackgroundFileWriter&) = delete;

    // Replaces the waiting content with `content` for `path` (its folder is created when
    // missing). Never waits for the disk. A failed write is logged; the next one retries.
    void submit(Path path, Content content);
    void submit(QString path, Content content);
    // Waits until everything submitted before the call has been written (or has failed).
    void flush();
    // Writes finished since the writer was made (tests and benchmarks).
    std::uint64_t completedWrites() const;
    // Whether any write ran on `thread`.
    bool wroteOn(std::thread::id thread) const;

private:
    void run();
    void writeOne(const Path& path, const Content& content);

    const char* m_name;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_thread;
    Path m_path;
    Content m_pending;
    std::uint64_t m_submitted = 0;
    // Submissions the file holds (or that failed), for flush().
    std::uint64_t m_written = 0;
    std::uint64_t m_writes = 0;
    bool m_stopping = false;
    std::thread::id m_writerThread;
};

} // namespace kelvra
