#pragma once
// Tells when the window of a widget comes back to the front after it went to the back (the
// desktop's counterpart of a scene that becomes active again). The activation a window gets
// as it opens does not count. It follows the widget into whatever window shows it.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace kelvra {

class WindowReturnWatch : public QObject {
public:
    // Lives as a child of `widget`.
    WindowReturnWatch(QWidget* widget, std::function<void()> returned);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_widget;
    std::function<void()> m_returned;
    QPointer<QWidget> m_window;
    bool m_wasInactive = false;
};

} // namespace kelvra
