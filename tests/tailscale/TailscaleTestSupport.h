#pragma once
// Helpers of the Tailscale tests: the daemon's fixture answers, the tailscaled stand-in on a
// Unix socket of the test's own, records built in code, and stand-in sessions that tell when
// they were closed.

#include "ApplicationLibrary/tailscale/TailscaleStatusRecords.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionTunnelControl.h"
#include "Library/tunnel/ZovavuTestSession.h"
#include "tests/support/CountingSession.h"
#include "standins/TailscaledStandIn.h"
#include "tests/foundation/RenderSupport.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <chrono>
#include <memory>

class QWidget;

namespace kelvra::test {

// A file of tests/tailscale/fixtures.
QByteArray tailscaleFixture(const QString& name);

// A socket path short enough for sun_path, unique to this test process; nothing listens yet.
QString fakeDaemonSocketPath();
// The tailscaled stand-in on `path`, its status from `statusFile`.
std::unique_ptr<FixtureServer> startFakeDaemon(const QString& path, const QString& statusFile = QStringLiteral("status.json"));

// A configuration with two tailscale endpoints, "ts-ep" (served) and "ts-second".
extern const QString tailscaleConfiguration;
// How long a test waits for kelvra-system and the daemon.
constexpr std::chrono::seconds kHostWait(20);

// kelvra-system of this test's home, running tailscaleConfiguration with the daemon at
// `socketPath`; the host inherits this process's environment as it is at construction.
class TailscaleHostFixture {
public:
    explicit TailscaleHostFixture(const QString& socketPath);
    ~TailscaleHostFixture();

    ExtensionEnvironments environments;
    ExtensionTunnelControl tunnel { environments };
    bool started = false;
};

TailscalePeerData peer(const QString& stableID, const QString& hostName, const QString& dnsName = QString());

// Shows `page` in a navigation stack of the pages' size; the caller owns the stack.
inline QWidget* showInStack(QWidget* page) { return showInStack(page, QSize(520, 720)); }
// Keeps the window of `widget` as test-output/tailscale/<name>.png; answers the picture.
inline QImage savePicture(QWidget* widget, const QString& name) { return grabWindow(widget, QStringLiteral("tailscale"), name); }

} // namespace kelvra::test
