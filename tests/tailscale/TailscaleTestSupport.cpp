#include "tests/tailscale/TailscaleTestSupport.h"

#include "ApplicationLibrary/foundation/NavigationStackCompat.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QDir>
#include <QFile>

namespace kelvra::test {

QByteArray tailscaleFixture(const QString& name)
{
    QFile file(QStringLiteral(KELVRA_TAILSCALE_FIXTURES) + QLatin1Char('/') + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString fakeDaemonSocketPath()
{
    const QString path = QDir::tempPath() + QStringLiteral("/kelvra-ts-%1.sock").arg(QCoreApplication::applicationPid());
    QFile::remove(path);
    return path;
}

std::unique_ptr<FixtureServer> startFakeDaemon(const QString& path, const QString& statusFile)
{
    auto server = std::make_unique<FixtureServer>(FixtureServer::UnixSocket { path });
    server->on("GET", statusPath, FixtureResponse::json(200, tailscaleFixture(statusFile)));
    FixtureResponse bus = FixtureResponse::json(200, "{\"Version\":\"1.76.6\"}\n");
    bus.stream = true;
    server->on("GET", busPath, bus);
    server->on("PATCH", prefsPath, FixtureResponse::json(200, "{}"));
    server->on("POST", logoutPath, FixtureResponse::text(200, ""));
    return server;
}

TailscalePeerData peer(const QString& stableID, const QString& hostName, const QString& dnsName)
{
    TailscalePeerData peer;
    peer.stableID = stableID;
    peer.hostName = hostName;
    peer.dnsName = dnsName;
    return peer;
}

QWidget* showInStack(QWidget* page, QSize size)
{
    auto* stack = new NavigationStackCompat(page);
    stack->resize(size);
    stack->show();
    return stack;
}

void savePicture(QWidget* widget, const QString& name)
{
    QWidget* window = widget->window();
    window->show();
    QApplication::processEvents();
    window->grab().toImage().save(outputDirectory(QStringLiteral("tailscale")) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace kelvra::test
