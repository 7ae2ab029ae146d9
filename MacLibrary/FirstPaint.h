#pragma once
// Runs actions once the first frame of the first window shown is complete: after every
// widget of that window's first paint has painted. Main thread only.

#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>
#include <vector>

namespace kelvra {

class FirstPaint : public QObject {
public:
    // Adds `action` to what runs after the first frame, in the order the actions were
    // given; it gets the window's size in logical pixels. Call once the QApplication
    // exists and before the first frame.
    static void then(std::function<void(QSize)> action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FirstPaint(QObject* parent);
    void run(QSize size);

    static QPointer<FirstPaint> s_watching;
    std::vector<std::function<void(QSize)>> m_actions;
    bool m_painted = false;
};

} // namespace kelvra
