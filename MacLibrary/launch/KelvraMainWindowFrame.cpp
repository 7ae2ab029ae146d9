#include "MacLibrary/launch/KelvraMainWindowFrame.h"

#include "ApplicationLibrary/foundation/background/KelvraAppBackground.h"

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
    // What shows until the first screen is in the window, which covers it: the product
    // background's light and shade without its grain, which would take longer to make than
    // all the rest of the launch's first frame.
    KelvraAppBackground::attach(window, {}, KelvraAppBackground::Detail::lightOnly);
    return window;
}

void setContent(QWidget* window, QWidget* content)
{
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    // Kept under the content, the light would be painted again beneath every change of the
    // screens above it (a progress line moving, a button lighting up).
    qDeleteAll(window->findChildren<KelvraAppBackground*>(Qt::FindDirectChildrenOnly));
}

} // namespace kelvra::KelvraMainWindowFrame
