#pragma once
// The application's commands on every top-level window (main, editor and terminal
// windows, and the sheets and dialogs over them, which take the keys while they show): "Settings" (Ctrl+,) asks the engine window for its settings page; "Quit Kelvra"
// (Ctrl+Q) and "Close" (Ctrl+W) hide the program to the tray while the tray item is on and
// kept in the background, otherwise they end the program and close the window.

#include <QAction>
#include <QObject>
#include <QPointer>

namespace kelvra {

class MacApplication;

class MacApplicationCommands : public QObject {
    Q_OBJECT

public:
    static inline const QString settingsName = QStringLiteral("command.settings");
    static inline const QString quitName = QStringLiteral("command.quit");
    static inline const QString closeName = QStringLiteral("command.close");

    explicit MacApplicationCommands(MacApplication& application);
    ~MacApplicationCommands() override;

    // Puts the commands on `window` (once); windows that are shown get them by themselves.
    void install(QWidget* window);
    // The command named `name` on `window`, or null.
    static QAction* command(QWidget* window, const QString& name);

    void quit();
    void close(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* makeAction(QWidget* window, const QString& name, const QString& english, const QKeySequence& shortcut);

    MacApplication& m_application;
};

} // namespace kelvra
