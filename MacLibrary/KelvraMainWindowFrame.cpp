#include "MacLibrary/KelvraMainWindowFrame.h"

#include <QVBoxLayout>
#include <QWidget>

namespace kelvra::KelvraMainWindowFrame {

QWidget* make()
{
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(name);
    window->setWindowTitle(QStringLiteral("Kelvra"));
    window->setMinimumSize(minimumSize);
    window->resize(defaultSize);
    // The system must not bring the window back on its own at the next login: the launch
    // decides whether it shows.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // No control has the focus until Tab gives it one, so the first Tab shows where it went
    // and Return or Space press nothing unseen.
    window->setFocus();
    return window;
}

void setContent(QWidget* window, QWidget* content)
{
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

} // namespace kelvra::KelvraMainWindowFrame
