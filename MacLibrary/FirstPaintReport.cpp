#include "MacLibrary/FirstPaintReport.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <unistd.h>

namespace kelvra {

void FirstPaintReport::installFromEnvironment()
{
    bool valid = false;
    const int descriptor = qEnvironmentVariableIntValue("KELVRA_FIRST_PAINT_FD", &valid);
    // 0–2 are the standard streams, never a report's.
    if (!valid || descriptor <= STDERR_FILENO || !qApp) {
        return;
    }
    qApp->installEventFilter(new FirstPaintReport(descriptor, qApp));
}

FirstPaintReport::FirstPaintReport(int descriptor, QObject* parent) : QObject(parent), m_descriptor(descriptor) {}

bool FirstPaintReport::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Paint || m_painted || !watched->isWidgetType()) {
        return false;
    }
    QWidget* window = static_cast<QWidget*>(watched)->window();
    if (!window->isVisible()) {
        return false;
    }
    m_painted = true;
    // The frame is complete once every widget of this paint has painted, after this event.
    const QSize size = window->size();
    QTimer::singleShot(0, this, [this, size] { report(size); });
    return false;
}

void FirstPaintReport::report(QSize size)
{
    const QByteArray line = "painted " + QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height()) + '\n';
    while (::write(m_descriptor, line.constData(), size_t(line.size())) < 0 && errno == EINTR) {
    }
    ::close(m_descriptor);
    qApp->removeEventFilter(this);
    deleteLater();
}

} // namespace kelvra
