#pragma once
// What the shell's tests share: a tray item that records what the scene asks of it, a
// scene whose "end the program" is recorded instead of ending the test, and a capture of
// the log lines written to standard error.

#include "ApplicationLibrary/engine/EngineNotifications.h"
#include "Library/core/SharedInstance.h"
#include "MacLibrary/MacApplication.h"
#include "MacLibrary/SharedScene.h"
#include "MacLibrary/StatusItem.h"
#include "tests/engine_window/TitleEnginePages.h"

#include <QStringList>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <memory>

namespace kelvra::test {

struct FakeStatusItem : StatusItem {
    struct Record {
        int made = 0;
        bool shown = false;
        bool trayAvailable = true;
        QList<MenuBarExtraSpeedMode> speedModes;
        int restarts = 0;
        QStringList messages;
    };

    explicit FakeStatusItem(std::shared_ptr<Record> record) : m_record(std::move(record)) { ++m_record->made; }

    void show() override { m_record->shown = true; }
    void hide() override { m_record->shown = false; }
    void setSpeedMode(MenuBarExtraSpeedMode mode) override { m_record->speedModes.append(mode); }
    void restartStatusStream() override { ++m_record->restarts; }
    bool isVisible() const override { return m_record->shown && m_record->trayAvailable; }
    void showMessage(const QString& title, const QString& body) override { m_record->messages.append(title + QStringLiteral(": ") + body); }

    std::shared_ptr<Record> m_record;
};

// A scene for tests: its tray item (when `withTray`) records into `tray`, and ending the
// program only counts.
class SceneFixture {
public:
    explicit SceneFixture(bool withTray = true);
    ~SceneFixture();

    MacApplication& scene() { return m_scene->scene(); }
    std::shared_ptr<FakeStatusItem::Record> tray = std::make_shared<FakeStatusItem::Record>();
    int terminations = 0;

private:
    // What the engine window needs when a test opens it: its notices and its pages.
    SharedInstance<EngineNotifications>::Installed<> m_engineNotifications;
    TitleEnginePages m_enginePages;
    std::unique_ptr<SharedScene> m_scene;
};

// Renders `widget` to <name>.png in the shell's test output folder.
void savePng(QWidget* widget, const QString& name);


} // namespace kelvra::test
