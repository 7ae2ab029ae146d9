#pragma once
// A window's place and size kept across runs, under a key of the standard user defaults: the
// remembered geometry is restored when the memory is attached (the first size when none is
// remembered yet), and saved whenever the window hides (closing it, hiding the program, its
// end). Main thread.

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

namespace kelvra {

class WindowGeometryMemory : public QObject {
    Q_OBJECT

public:
    // Attaches to `window` (which owns the memory) before it is first shown.
    static WindowGeometryMemory* attach(QWidget* window, const QString& key, QSize firstSize);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowGeometryMemory(QWidget* window, QString key);

    QPointer<QWidget> m_window;
    QString m_key;
};

} // namespace kelvra
