#pragma once
// Set-up of the connections and groups pages' tests: realistic engine reports, the scripted
// command-channel peer standing in for kelvra-system, a window that hosts a page in a
// navigation stack, the system language for the pages' words, and their pictures.

#include "Library/engine/ZovavuConnection.h"
#include "Library/engine/ZovavuOutboundGroup.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "tests/support/ScriptedCommandPeer.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace kelvra {
class NavigationStackCompat;
}

namespace kelvra::test {

// An open TCP connection through the proxy outbound, as the engine reports one.
ZovavuConnection engineConnection(const QString& id, const QString& domain = QStringLiteral("www.example.com"));
// The same, closed `lifetime` milliseconds after it was opened.
ZovavuConnection closedConnection(const QString& id, qint64 lifetime);
// A member of a group with a delay (0: never tested).
ZovavuOutboundGroupItem member(const QString& tag, quint16 delay, const QString& type = QStringLiteral("vless"));
ZovavuOutboundGroup engineGroup(const QString& tag, const QString& selected, const QList<ZovavuOutboundGroupItem>& items,
    bool expanded = true, bool selectable = true, const QString& type = QStringLiteral("selector"));

// The peer, the shared environments and a window of `size` holding the page in a navigation
// stack, as the engine window will.
class PageFixture {
public:
    PageFixture();
    ~PageFixture();

    // Takes the page and shows the window.
    void host(QWidget* page, QSize size = QSize(640, 720));
    QWidget& window() { return *m_window; }
    NavigationStackCompat& stack() { return *m_stack; }

    ScriptedCommandPeer peer;
    ExtensionEnvironments environments;

private:
    std::unique_ptr<QWidget> m_window;
    NavigationStackCompat* m_stack = nullptr;
};

// The child of `root` with this objectName; fails the test when there is none.
template <typename T = QWidget>
T* child(QWidget& root, const QString& objectName)
{
    T* found = root.findChild<T*>(objectName);
    EXPECT_NE(found, nullptr) << "no " << objectName.toStdString();
    return found;
}

// A click in the middle of the widget.
void click(QWidget* widget);

// Writes the window as engine/<name>-<language>.png and returns the picture.
QImage savePicture(QWidget& window, const QString& name, const QString& language);

} // namespace kelvra::test
