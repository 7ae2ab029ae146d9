#pragma once
// A value a view reads and may write that belongs to someone else (the scene's tray
// preferences): reads and writes go to the owner, and the view can follow its changes. A
// constant binding, the default where no owner provides the value, always reads its value
// and discards writes.

#include "Library/storage/MenuBarExtraSpeedMode.h"

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>

namespace kelvra {

template <typename T>
class KelvraBinding {
public:
    using Observe = std::function<QMetaObject::Connection(QObject* context, std::function<void()> changed)>;

    KelvraBinding(std::function<T()> read, std::function<void(const T&)> write, Observe observe = {})
        : m_read(std::move(read)), m_write(std::move(write)), m_observe(std::move(observe))
    {
    }

    static KelvraBinding constant(T value)
    {
        return KelvraBinding([value] { return value; }, [](const T&) {});
    }

    T value() const { return m_read(); }
    void setValue(const T& value) const { m_write(value); }
    // Calls `changed` after each change while `context` lives; a constant never changes.
    QMetaObject::Connection onChange(QObject* context, std::function<void()> changed) const
    {
        return m_observe ? m_observe(context, std::move(changed)) : QMetaObject::Connection();
    }

private:
    std::function<T()> m_read;
    std::function<void(const T&)> m_write;
    Observe m_observe;
};

// The values the scene hands to the screens of its main window, each defaulting to what a
// screen sees without the scene above it.
struct KelvraEnvironmentValues {
    // Whether the tray item is shown; a constant true by default.
    KelvraBinding<bool> showMenuBarExtra = KelvraBinding<bool>::constant(true);
    // The tray item's speed display; a constant two lines by default.
    KelvraBinding<MenuBarExtraSpeedMode> menuBarExtraSpeedMode = KelvraBinding<MenuBarExtraSpeedMode>::constant(MenuBarExtraSpeedMode::twoLines);
};

} // namespace kelvra
