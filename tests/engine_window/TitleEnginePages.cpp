/*
 * Stands in for the engine window's neighbouring areas with placeholder labels and bare widgets,
 * so the window can be driven without real pages. The labelled pages go through titled(), which
 * gives them one shared object name, so a test finds a page by that name and tells which one it is
 * by its text.
 */
#include "tests/engine_window/TitleEnginePages.h"

#include "ApplicationLibrary/engine/EngineWindowWords.h"

#include <QLabel>

namespace kelvra::test {

QWidget* TitleEnginePages::titled(const QString& title)
{
    // Created without a parent, so whoever receives it has to place it in a window or delete it.
    auto* label = new QLabel(title);
    label->setObjectName(QStringLiteral("engine.page.placeholder"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QWidget* TitleEnginePages::makeDashboard(ExtensionEnvironments&, const EngineWindowContext&)
{
    return titled(NavigationPages::title(NavigationPage::dashboard));
}

QWidget* TitleEnginePages::makeTools(ExtensionEnvironments&) { return titled(NavigationPages::title(NavigationPage::tools)); }

QWidget* TitleEnginePages::makeSettings(ExtensionEnvironments&) { return titled(NavigationPages::title(NavigationPage::settings)); }

QWidget* TitleEnginePages::makeCardManagement() { return titled(EngineWindowWords::standard(EngineWindowWords::dashboardItems)); }

QWidget* TitleEnginePages::makeStartStopButton(ExtensionEnvironments&, bool) { return new QWidget; }

QCoro::Task<std::optional<AlertState>> TitleEnginePages::startServiceReportingFailure(ExtensionProfile*)
{
    // Each run of the body adds one, and startFailure stays set, so repeated starts give the same
    // answer until a test changes it.
    ++startFailureReports;
    co_return startFailure;
}

QCoro::Task<QList<RemoteServer>> TitleEnginePages::listRemoteServers() { co_return QList<RemoteServer>(); }

void TitleEnginePages::fillRemoteControlMenu(QMenu*, ExtensionEnvironments&, const QList<RemoteServer>&) {}

QWidget* TitleEnginePages::makeRemoteUptimeText(CommandClient*) { return new QWidget; }

void TitleEnginePages::editCurrentRemoteServer(QWidget*, ExtensionEnvironments&) {}

} // namespace kelvra::test
