#pragma once
// A window's place and size kept across runs, under a key of the standard user defaults: the
// remembered geometry is restored when the memory is attached, and saved whenever the window
// hides (closing it, hiding the program, its end). With nothing remembered the window opens
// at its first size, centred in the free area of its screen (less a panel) with room for a
// window manager's frame; on a screen too small for that size, as large as fits but never
// below the window's minimum. Main thread.

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

namespace kelvra {

class WindowGeometryMemory : public QObject {
    Q_OBJECT

public:
    // Room a window manager's frame takes around a window: its title bar and borders.
    static constexpr QMargins frameAllowance { 8, 32, 8, 8 };

    // Attaches to `window` (which owns the memory) before it is first shown.
    static WindowGeometryMemory* attach(QWidget* window, const QString& key, QSize firstSize);
    // Where a window that wants `size` opens in the free area `available` of a screen.
    static QRect firstGeometry(QSize size, QSize minimum, const QRect& available);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowGeometryMemory(QWidget* window, QString key);

    QPointer<QWidget> m_window;
    QString m_key;
};

} // namespace kelvra
