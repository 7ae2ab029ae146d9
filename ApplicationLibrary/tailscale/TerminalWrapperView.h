#pragma once
// The root of one SSH window: owns the session's view model, starts the session the first
// time it is shown and ends it when the window goes, keeps the window title on the
// terminal's title (the host name while connecting or while the terminal names none), and
// opens links from the terminal on a click (http, https and mailto only). Main thread only.

#include "ApplicationLibrary/tailscale/TerminalWrapperViewModel.h"
#include "Library/storage/TailscaleSSHPresentedSession.h"

#include <QWidget>

namespace kelvra {

class CommandTarget;

class TerminalSessionContentView;

class TerminalWrapperView : public QWidget {
    Q_OBJECT

public:
    // The session starts on the engine `target` controls; this device's for none.
    TerminalWrapperView(TailscaleSSHPresentedSession session, const CommandTarget* target,
        TerminalWrapperViewModel::PostNotification postNotification, QWidget* parent = nullptr);

    TerminalWrapperViewModel* viewModel() const { return m_viewModel; }
    TerminalSessionContentView* content() const { return m_content; }
    const TailscaleSSHPresentedSession& presentedSession() const { return m_session; }

    // The title the window shows now.
    QString windowTitleText() const;
    // Ends the session (the window is going away).
    void closeSession();

    static bool isOpenableTerminalLink(const QString& link);

Q_SIGNALS:
    void titleChanged(const QString& title);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyTitle();

    TailscaleSSHPresentedSession m_session;
    TerminalWrapperViewModel* m_viewModel;
    TerminalSessionContentView* m_content;
};

} // namespace kelvra
