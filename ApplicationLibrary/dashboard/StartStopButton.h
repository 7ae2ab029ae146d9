#pragma once
// The toolbar's start and stop control of the local tunnel, showing its view model: a play
// icon while the service is off, a stop icon while it is on, and while connected the time
// since the connection. A press goes to the view model, which starts or stops the tunnel.

#include <QWidget>

class QLabel;
class QToolButton;

namespace kelvra {

class BaseViewModel;
class ExtensionEnvironments;
class StartStopViewModel;

class StartStopButton : public QWidget {
    Q_OBJECT

public:
    // `showsRuntimeDuration` is kept for callers; the runtime label shows whenever connected.
    StartStopButton(ExtensionEnvironments& environments, bool showsRuntimeDuration, QWidget* parent = nullptr);

    StartStopViewModel* model() const { return m_model; }
    // The alert a failed start or stop leaves, as on every engine page.
    BaseViewModel* alerts() const;
    QToolButton* button() const { return m_button; }
    QLabel* runtimeLabel() const { return m_runtime; }
    bool showsRuntimeDuration() const { return m_showsRuntimeDuration; }

private:
    void refresh();

    StartStopViewModel* m_model;
    bool m_showsRuntimeDuration;
    QToolButton* m_button;
    QLabel* m_runtime;
};

} // namespace kelvra
