#include "tests/support/VirtualDisplay.h"

#include "tests/support/TestSupport.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>

namespace kelvra::test {

bool VirtualDisplay::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty();
}

VirtualDisplay::VirtualDisplay()
{
    for (int attempt = 0; attempt < 20 && m_display.isEmpty(); ++attempt) {
        const int number = 90 + int(QRandomGenerator::global()->bounded(10));
        if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) || QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))) {
            continue;
        }
        m_server.start(QStringLiteral("Xvfb"), { QStringLiteral(":%1").arg(number), QStringLiteral("-screen"), QStringLiteral("0"),
                                                 QStringLiteral("1280x960x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp") });
        if (!m_server.waitForStarted(5000)) {
            continue;
        }
        if (waitUntil([number] { return QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)); }, std::chrono::seconds(10))) {
            m_display = QStringLiteral(":%1").arg(number);
        } else {
            m_server.kill();
            m_server.waitForFinished(2000);
        }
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
