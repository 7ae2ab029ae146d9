/*
 * An event filter on the application watches for widgets being shown and gives each program window
 * its three actions, whose object names let command() find them again. The triggers end in calls
 * on the MacApplication reference, which therefore has to stay valid while windows can trigger
 * them.
 */
#include "MacLibrary/MacApplicationCommands.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "MacLibrary/MacApplication.h"
#include "MacLibrary/ProgramWindows.h"

#include <QApplication>
#include <QWidget>

namespace kelvra {

MacApplicationCommands::MacApplicationCommands(MacApplication& application) : m_application(application)
{
    qApp->installEventFilter(this);
}

MacApplicationCommands::~MacApplicationCommands()
{
    // qApp is null once the application object is gone, and then no filter is left to remove.
    if (qApp) {
        qApp->removeEventFilter(this);
    }
}

bool MacApplicationCommands::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (ProgramWindows::isProgramWindow(widget)) {
            install(widget);
        }
    }
    // Returning false lets the event go on to the widget, so watching never swallows a show.
    return false;
}

QAction* MacApplicationCommands::command(QWidget* window, const QString& name)
{
    for (QAction* action : window->actions()) {
        if (action->objectName() == name) {
            return action;
        }
    }
    return nullptr;
}

void MacApplicationCommands::install(QWidget* window)
{
    // The settings action stands for all three, as they are added together: a window shown a
    // second time gets no duplicates.
    if (command(window, settingsName)) {
        return;
    }
    QAction* settings = makeAction(window, settingsName, QStringLiteral("Settings"), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(settings, &QAction::triggered, this, [this] { m_application.openSettings(); });
    QAction* quitAction = makeAction(window, quitName, QStringLiteral("Quit Kelvra"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quitAction, &QAction::triggered, this, [this] { quit(); });
    QAction* closeAction = makeAction(window, closeName, QStringLiteral("Close"), QKeySequence(Qt::CTRL | Qt::Key_W));
    QPointer<QWidget> target(window);
    connect(closeAction, &QAction::triggered, this, [this, target] {
        if (target) {
            close(target);
        }
    });
}

QAction* MacApplicationCommands::makeAction(QWidget* window, const QString& name, const QString& english, const QKeySequence& shortcut)
{
    // Menu text treats a single "&" as a mnemonic mark, so "A & B" is stored as "A && B" and
    // displays as "A & B".
    auto* action = new QAction(KelvraBundleWords::standard(english).replace(QLatin1Char('&'), QStringLiteral("&&")), window);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    // Each window has its own copy of the shortcuts; window scope keeps the same keys on two open
    // windows from being ambiguous.
    action->setShortcutContext(Qt::WindowShortcut);
    window->addAction(action);
    return action;
}

void MacApplicationCommands::quit()
{
    if (m_application.showMenuBarExtra()) {
        m_application.quitOrClose(true);
    } else {
        m_application.terminate();
    }
}

void MacApplicationCommands::close(QWidget* window)
{
    if (m_application.showMenuBarExtra()) {
        m_application.quitOrClose(false);
    } else {
        window->close();
    }
}

} // namespace kelvra
