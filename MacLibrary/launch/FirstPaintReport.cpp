/*
 * Reads the descriptor number once, at installation, and leaves the writing and closing to a
 * callback that FirstPaint runs with the painted size.
 */
#include "MacLibrary/launch/FirstPaintReport.h"

#include "MacLibrary/launch/FirstPaint.h"

#include <QByteArray>

#include <cerrno>
#include <unistd.h>

namespace kelvra::FirstPaintReport {

void installFromEnvironment()
{
    bool valid = false;
    const int descriptor = qEnvironmentVariableIntValue("KELVRA_FIRST_PAINT_FD", &valid);
    // 0–2 are the standard streams, never a report's.
    if (!valid || descriptor <= STDERR_FILENO) {
        return;
    }
    FirstPaint::then([descriptor](QSize size) {
        const QByteArray line = "painted " + QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height()) + '\n';
        // Only a write interrupted by a signal is tried again; after any other error the loop ends
        // and the descriptor is still closed.
        while (::write(descriptor, line.constData(), size_t(line.size())) < 0 && errno == EINTR) {
        }
        ::close(descriptor);
    });
}

} // namespace kelvra::FirstPaintReport
