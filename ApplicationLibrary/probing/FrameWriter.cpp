#include "ApplicationLibrary/probing/FrameWriter.h"

#include <cerrno>
#include <unistd.h>

namespace kelvra::KelvraEncryptedProfileProbe {

void FrameWriter::write(const Frame& frame)
{
    QByteArray line;
    try {
        line = encodeFrame(frame);
    } catch (...) {
        return;
    }
    line.append('\n');
    const std::lock_guard lock(m_lock);
    // A line is far below the pipe's atomic size, so one call writes it; the loop only
    // covers a write cut short by a signal.
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t result = ::write(m_fileDescriptor, line.constData() + written, size_t(line.size() - written));
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result <= 0) {
            return;
        }
        written += result;
    }
}

} // namespace kelvra::KelvraEncryptedProfileProbe
