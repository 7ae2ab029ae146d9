#include "MacLibrary/FirstPaint.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace kelvra {

QPointer<FirstPaint> FirstPaint::s_watching;

void FirstPaint::then(std::function<void(QSize)> action)
{
    if (!qApp) {
        return;
    }
    if (!s_watching) {
        s_watching = new FirstPaint(qApp);
        qApp->installEventFilter(s_watching);
    }
    s_watching->m_actions.push_back(std::move(action));
}

FirstPaint::FirstPaint(QObject* parent) : QObject(parent) {}

bool FirstPaint::eventFilter(QObject* watched, QEvent* event)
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
    QTimer::singleShot(0, this, [this, size] { run(size); });
    return false;
}

void FirstPaint::run(QSize size)
{
    qApp->removeEventFilter(this);
    s_watching = nullptr;
    // An action may take long (the launch loads the program in one): the ones given
    // before it, such as the report of the frame, run first.
    for (const auto& action : m_actions) {
        action(size);
    }
    deleteLater();
}

} // namespace kelvra
