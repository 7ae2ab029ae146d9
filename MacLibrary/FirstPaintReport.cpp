#include "MacLibrary/FirstPaintReport.h"

#include "MacLibrary/FirstPaint.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <unistd.h>

namespace kelvra::FirstPaintReport {
namespace {

int s_descriptor = -1;
// A screen to wait for was or will be named: the descriptor stays open after the first
// frame's line.
bool s_waitsForScreen = false;

void writeLine(const QByteArray& line)
{
    if (s_descriptor < 0) {
        return;
    }
    while (::write(s_descriptor, line.constData(), size_t(line.size())) < 0 && errno == EINTR) {
    }
}

void close()
{
    if (s_descriptor >= 0) {
        ::close(s_descriptor);
        s_descriptor = -1;
    }
}

// Watches one screen's paint events until it is drawn while shown.
class ScreenWatch : public QObject {
public:
    ScreenWatch(QWidget* screen, QByteArray name) : QObject(screen), m_name(std::move(name)) { screen->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && static_cast<QWidget*>(watched)->isVisible()) {
            watched->removeEventFilter(this);
            // The frame is complete, and input can reach the screen, once the event loop
            // comes back to this after the paint.
            QTimer::singleShot(0, this, [this] {
                writeLine("useful " + m_name + '\n');
                close();
                deleteLater();
            });
        }
        return false;
    }

private:
    QByteArray m_name;
};

} // namespace

void installFromEnvironment(Lines lines)
{
    bool valid = false;
    const int descriptor = qEnvironmentVariableIntValue("KELVRA_FIRST_PAINT_FD", &valid);
    // 0–2 are the standard streams, never a report's.
    if (!valid || descriptor <= STDERR_FILENO) {
        return;
    }
    s_descriptor = descriptor;
    s_waitsForScreen = lines == Lines::firstFrameAndScreen;
    FirstPaint::then([](QSize size) {
        writeLine("painted " + QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height()) + '\n');
        if (!s_waitsForScreen) {
            close();
        }
    });
}

void reportUsefulScreen(QWidget* screen, const QByteArray& name)
{
    if (s_descriptor < 0 || !screen) {
        return;
    }
    s_waitsForScreen = true;
    new ScreenWatch(screen, name);
    // A screen that was drawn before it was named shows no new frame by itself while nothing
    // changes in it.
    if (screen->isVisible()) {
        screen->update();
    }
}

} // namespace kelvra::FirstPaintReport
