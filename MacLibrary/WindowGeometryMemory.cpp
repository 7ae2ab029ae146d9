#include "MacLibrary/WindowGeometryMemory.h"

#include "Library/storage/UserDefaults.h"

#include <QEvent>
#include <QScreen>

namespace kelvra {

WindowGeometryMemory::WindowGeometryMemory(QWidget* window, QString key) : QObject(window), m_window(window), m_key(std::move(key)) {}

WindowGeometryMemory* WindowGeometryMemory::attach(QWidget* window, const QString& key, QSize firstSize)
{
    auto* memory = new WindowGeometryMemory(window, key);
    // Kept as base64 text: the defaults are a JSON file.
    const QByteArray remembered = QByteArray::fromBase64(UserDefaults::standard().string(key).value_or(QString()).toLatin1());
    // A geometry that no longer fits any screen (or a damaged value) is not restored.
    if (remembered.isEmpty() || !window->restoreGeometry(remembered)) {
        const QSize minimum = window->minimumSize().expandedTo(window->minimumSizeHint());
        window->setGeometry(firstGeometry(firstSize, minimum, window->screen()->availableGeometry()));
    }
    window->installEventFilter(memory);
    return memory;
}

QRect WindowGeometryMemory::firstGeometry(QSize size, QSize minimum, const QRect& available)
{
    const QRect room = available.marginsRemoved(frameAllowance);
    QRect geometry(QPoint(), size.boundedTo(room.size()).expandedTo(minimum));
    geometry.moveCenter(room.center());
    // A window larger than the screen keeps its title bar on the screen.
    geometry.moveTop(qMax(geometry.top(), room.top()));
    geometry.moveLeft(qMax(geometry.left(), room.left()));
    return geometry;
}

bool WindowGeometryMemory::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Hide && m_window->isWindow()) {
        UserDefaults::standard().set(m_key, QString::fromLatin1(m_window->saveGeometry().toBase64()));
    }
    return false;
}

} // namespace kelvra
