#include "MacLibrary/FirstPaintReport.h"

#include "MacLibrary/FirstPaint.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <functional>
#include <unistd.h>

namespace kelvra::FirstPaintReport {
namespace {

int s_descriptor = -1;
// What the report still waits for after the first frame's line: a useful screen, then its
// completion.
bool s_waitsForScreen = false;
bool s_waitsForCompletion = false;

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

// Watches one screen's paint events until it is drawn while shown, then writes its line and
// runs `then`.
class ScreenWatch : public QObject {
public:
    ScreenWatch(QWidget* screen, QByteArray line, std::function<void()> then)
        : QObject(screen), m_line(std::move(line)), m_then(std::move(then))
    {
        screen->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && static_cast<QWidget*>(watched)->isVisible()) {
            watched->removeEventFilter(this);
            // The frame is complete, and input can reach the screen, once the event loop
            // comes back to this after the paint.
            QTimer::singleShot(0, this, [this] {
                writeLine(m_line + '\n');
                m_then();
                deleteLater();
            });
        }
        return false;
    }

private:
    QByteArray m_line;
    std::function<void()> m_then;
};

// The line once `screen` is drawn, also when it was drawn before this call.
void watch(QWidget* screen, QByteArray line, std::function<void()> then)
{
    new ScreenWatch(screen, std::move(line), std::move(then));
    // A screen that was drawn before it was named shows no new frame by itself while nothing
    // changes in it.
    if (screen->isVisible()) {
        screen->update();
    }
}

// The useful screen's line is written; a completion named before it waits for it, and one
// named while another waits for its frame is that one.
bool s_usefulWritten = false;
QPointer<QWidget> s_completeScreen;
QByteArray s_completeName;
bool s_completionWatched = false;

void watchCompletion()
{
    if (s_completeScreen && !s_completionWatched) {
        s_completionWatched = true;
        watch(s_completeScreen, "complete " + s_completeName, [] {
            s_completionWatched = false;
            s_completeScreen.clear();
        });
    }
}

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
    s_waitsForScreen = lines != Lines::firstFrame;
    s_waitsForCompletion = lines == Lines::firstFrameScreenAndCompletion;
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
    watch(screen, "useful " + name, [] {
        s_usefulWritten = true;
        if (!s_waitsForCompletion) {
            close();
        } else {
            watchCompletion();
        }
    });
}

bool waitsForCompletion() { return s_descriptor >= 0 && s_waitsForCompletion; }

void reportCompleteScreen(QWidget* screen, const QByteArray& name)
{
    if (s_descriptor < 0 || !screen || !s_waitsForCompletion || s_completeScreen) {
        return;
    }
    s_completeScreen = screen;
    s_completeName = name;
    if (s_usefulWritten) {
        watchCompletion();
    }
}

} // namespace kelvra::FirstPaintReport
