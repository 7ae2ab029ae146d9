#include "tests/shell/ShellTestSupport.h"

#include "tests/support/TestSupport.h"

#include <QFile>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace kelvra::test {

void savePng(QWidget* widget, const QString& name)
{
    widget->grab().save(outputDirectory(QStringLiteral("shell")) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

SceneFixture::SceneFixture(bool withTray)
{
    MacApplication::Environment environment;
    if (withTray) {
        auto record = tray;
        environment.makeStatusItem = [record](ExtensionEnvironments&) { return std::make_unique<FakeStatusItem>(record); };
    }
    environment.terminate = [this] { ++terminations; };
    m_scene = std::make_unique<MacApplication>(std::move(environment));
}

SceneFixture::~SceneFixture() = default;

StderrCapture::StderrCapture()
{
    if (!m_file.open()) {
        return;
    }
    std::fflush(stderr);
    m_saved = ::dup(STDERR_FILENO);
    ::dup2(m_file.handle(), STDERR_FILENO);
}

StderrCapture::~StderrCapture()
{
    if (m_saved >= 0) {
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
}

QStringList StderrCapture::lines()
{
    std::fflush(stderr);
    QFile file(m_file.fileName());
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace kelvra::test
