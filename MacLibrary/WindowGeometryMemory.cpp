#include "MacLibrary/WindowGeometryMemory.h"

#include "Library/storage/UserDefaults.h"

#include <QEvent>

namespace kelvra {

WindowGeometryMemory::WindowGeometryMemory(QWidget* window, QString key) : QObject(window), m_window(window), m_key(std::move(key)) {}

WindowGeometryMemory* WindowGeometryMemory::attach(QWidget* window, const QString& key, QSize firstSize)
{
    auto* memory = new WindowGeometryMemory(window, key);
    // Kept as base64 text: the defaults are a JSON file.
    const QByteArray remembered = QByteArray::fromBase64(UserDefaults::standard().string(key).value_or(QString()).toLatin1());
    // A geometry that no longer fits any screen (or a damaged value) is not restored.
    if (remembered.isEmpty() || !window->restoreGeometry(remembered)) {
        window->resize(firstSize.expandedTo(window->minimumSizeHint()));
    }
    window->installEventFilter(memory);
    return memory;
}

bool WindowGeometryMemory::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Hide && m_window->isWindow()) {
        UserDefaults::standard().set(m_key, QString::fromLatin1(m_window->saveGeometry().toBase64()));
    }
    return false;
}

} // namespace kelvra
