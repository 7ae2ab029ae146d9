#pragma once
// An X server (Xvfb) of one test on a display number nobody uses, for tests that need a real
// platform where the offscreen one has none (a window manager's view, the D-Bus tray).

#include <QProcess>
#include <QSize>
#include <QString>

namespace kelvra::test {

class VirtualDisplay {
public:
    explicit VirtualDisplay(QSize screen = QSize(1280, 960));
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Whether Xvfb is installed at all.
    static bool available();
    // ":N", or empty when no server came up.
    QString display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};

} // namespace kelvra::test
