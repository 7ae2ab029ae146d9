#pragma once
// The program as app/ assembles it, built in the test's own process (CTest runs every test
// case in a process of its own, with its own KELVRA_HOME): the scene, the product's stores
// and services and the launch steps of KelvraRunningProgram, against kelvra-demo-service on
// loopback, with the built kelvra-system as the tunnel host and the built kelvra as the
// probe child. Tests drive it through its widgets and keys and read what its windows show.

#include "tests/demo/DemoServiceProcess.h"
#include "tests/support/TestSupport.h"
#include "Library/core/SharedInstance.h"
#include "Library/storage/SecretStore.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

namespace kelvra {
class KelvraHomeView;
class KelvraRunningProgram;
class MacApplication;
class MainView;
} // namespace kelvra

namespace kelvra::test {

class ScenarioProgram {
public:
    // `arguments`: the command line without the program name.
    explicit ScenarioProgram(const QStringList& arguments = {});
    ~ScenarioProgram();
    ScenarioProgram(const ScenarioProgram&) = delete;
    ScenarioProgram& operator=(const ScenarioProgram&) = delete;

    bool started() const { return m_program != nullptr; }
    DemoServiceProcess& service() { return *m_service; }
    MacApplication& scene() const;
    QWidget* mainWindow() const;
    KelvraHomeView& home() const;
    // The engine window's content; opened by the engine-window option or `openEngineWindow`.
    MainView* engineWindow() const;
    MainView& openEngineWindow();

    // Runs the event loop until the program ends it and returns its status; 99 when nothing
    // ended it within `limit` (which only bounds a failing test).
    int runUntilEnd(std::chrono::milliseconds limit = std::chrono::seconds(60));

private:
    QTemporaryDir m_serviceFolder;
    std::unique_ptr<DemoServiceProcess> m_service;
    // The program's own keyring store, made before it as the program's entry makes it.
    std::optional<SharedInstance<SecretStore>::Installed<>> m_secrets;
    std::unique_ptr<KelvraRunningProgram> m_program;
};

// The first visible widget named `name` (an object name) of type T in any window of the
// program, or null.
QWidget* shownWidget(const QString& name, const QMetaObject& type);
template <typename T = QWidget>
T* shown(const QString& name)
{
    return static_cast<T*>(shownWidget(name, T::staticMetaObject));
}
// The same, waiting for it at most `timeout`.
template <typename T = QWidget>
T* waitForShown(const QString& name, std::chrono::milliseconds timeout = std::chrono::seconds(15))
{
    T* found = nullptr;
    waitUntil([&] { return (found = shown<T>(name)) != nullptr; }, timeout);
    return found;
}

// A left click in the middle of `widget`, as the user gives it.
void click(QWidget* widget);
// The texts a person reads in `root`: every visible label's text, in widget order.
QStringList visibleTexts(const QWidget* root);

// `widget`'s window as drawn, saved to test-output/scenarios/<name>.png; returns the image.
QImage saveWindowPng(QWidget* widget, const QString& name);

} // namespace kelvra::test
