#include "tests/support/VirtualDisplay.h"

#include "tests/support/TestSupport.h"

#include <QFile>
#include <QStandardPaths>

namespace kelvra::test {

bool VirtualDisplay::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty();
}

VirtualDisplay::VirtualDisplay(QSize screen)
{
    // The server picks a free display itself and writes its number to us: tests that pick one
    // at random and check its lock file race each other when they start at the same moment.
    // Without -noreset the server starts over whenever its last client leaves, and a program
    // connecting in that moment is refused (seen under AddressSanitizer on a busy machine).
    m_server.start(QStringLiteral("Xvfb"), { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                                             QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()), QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset") });
    if (!m_server.waitForStarted(5000)) {
        return;
    }
    QByteArray announced;
    waitUntil([&] {
        m_server.waitForReadyRead(100);
        announced += m_server.readAllStandardOutput();
        return announced.contains('\n') || m_server.state() != QProcess::Running;
    }, std::chrono::seconds(15));
    bool ok = false;
    const int number = announced.trimmed().toInt(&ok);
    if (ok && announced.contains('\n')) {
        m_display = QStringLiteral(":%1").arg(number);
    } else {
        m_server.kill();
        m_server.waitForFinished(2000);
    }
}

VirtualDisplay::~VirtualDisplay()
{
    m_server.terminate();
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished(2000);
    }
}

} // namespace kelvra::test
