#pragma once
// The "App" settings page (AppViewModel): a progress indicator until the settings are read,
// then the language picker, start at login, the tray item's rows, the cache size with
// "Clear Cache", and with the tunnel in kelvra-system the installation sections. Pickers and
// switches run their handlers only for the user's changes. The "Tailscale" section links to
// the terminal appearance page.

#include "ApplicationLibrary/foundation/GroupedForm.h"

#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace kelvra {

class AppViewModel;
class TunnelControl;
struct KelvraEnvironmentValues;

class AppView : public QWidget {
    Q_OBJECT

public:
    AppView(TunnelControl& tunnel, const KelvraEnvironmentValues& trayBindings, QWidget* parent = nullptr);
    // Takes ownership of `model`.
    explicit AppView(AppViewModel* model, QWidget* parent = nullptr);

    AppViewModel* model() const { return m_model; }
    GroupedForm* form() const { return m_form; }

private:
    void showState();
    void buildForm();
    QWidget* languageSection();
    QWidget* trayRows();
    QWidget* cacheSection();

    AppViewModel* m_model;
    QStackedLayout* m_stack = nullptr;
    QPointer<GroupedForm> m_form;
};

} // namespace kelvra
