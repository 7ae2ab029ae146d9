/*
 * Builds the scene the shell tests run against and saves pictures of widgets. The fixture fills an
 * environment with recording hooks and moves it into the scene it owns.
 */
#include "tests/shell/ShellTestSupport.h"

#include "tests/support/TestSupport.h"

#include <QFile>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace kelvra::test {

void savePng(QWidget* widget, const QString& name)
{
    keepPicture(widget->grab().toImage(), QStringLiteral("shell"), name);
}

SceneFixture::SceneFixture(bool withTray)
{
    MacApplication::Environment environment;
    if (withTray) {
        // The factory holds its own share of the record, so it captures this copy and not the
        // fixture.
        auto record = tray;
        environment.makeStatusItem = [record](ExtensionEnvironments&) { return std::make_unique<FakeStatusItem>(record); };
    }
    environment.terminate = [this] { ++terminations; };
    // A plain pointer: m_enginePages is declared before m_scene and so is destroyed after it.
    environment.enginePages = &m_enginePages;
    m_scene = std::make_unique<SharedScene>(std::move(environment));
}

SceneFixture::~SceneFixture() = default;

} // namespace kelvra::test
