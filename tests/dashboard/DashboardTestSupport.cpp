/*
 * Gives the dashboard tests a clean store, sample profiles, a tunnel whose status a scripted peer
 * decides, and a real window for the widget under test. A test usually clears the state, loads a
 * profile into the environments if it needs one, and then hosts its widget. loadProfile has to
 * come before setStatus, which otherwise finds no extension profile and waits until it fails.
 * Results arrive through the event loop, so the waiting helpers stand between an action and its
 * check.
 */
#include "tests/dashboard/DashboardTestSupport.h"

#include "Library/storage/ProfileManager.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/tunnel/ExtensionProfile.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QTest>
#include <QVBoxLayout>

namespace kelvra::test {

void resetDashboardState()
{
    SharedPreferences::enabledDashboardCards.reset();
    SharedPreferences::dashboardCardOrder.reset();
    SharedPreferences::selectedProfileID.reset();
    SharedPreferences::systemProxyEnabled.reset();
    // The loop goes over the list as it was returned, so removing profiles from the store doesn't
    // disturb it.
    for (const Profile& profile : ProfileManager::blocking::list()) {
        ProfileManager::blocking::remove(*profile.id);
    }
}

qint64 storeProfile(const QString& name)
{
    Profile profile;
    // The ID is fetched first because the content path is made from it. The content is written
    // last, through the profile that create() returned.
    profile.id = ProfileManager::blocking::nextID();
    profile.name = name;
    profile.path = Profile::ownContentPath(*profile.id);
    profile = ProfileManager::blocking::create(profile);
    profile.write(QStringLiteral("{\"outbounds\":[{\"type\":\"direct\",\"tag\":\"direct\"}]}"));
    return *profile.id;
}

DashboardFixture::DashboardFixture() = default;

DashboardFixture::~DashboardFixture()
{
    // The window goes first, while the peer and the environments its widgets use still exist; as
    // members, those are destroyed only after this body.
    m_window.reset();
    QApplication::processEvents();
}

void DashboardFixture::loadProfile(TunnelStatus status)
{
    // The peer gets its status before the install and the reload, so the profile finds it when it
    // is loaded. A failed ASSERT here ends only this helper, not the test that called it.
    peer.setTunnelStatus(status);
    QCoro::waitFor(ExtensionProfile::install());
    QCoro::waitFor(environments.reload());
    ASSERT_NE(environments.extensionProfile(), nullptr);
    ASSERT_TRUE(settle([&] { return environments.extensionProfile()->status() == status; }));
}

void DashboardFixture::setStatus(TunnelStatus status, std::optional<QDateTime> connectedAt)
{
    peer.setTunnelStatus(status, connectedAt);
    // Without a running tunnel the profile has no watch on the host: it asks, as on a start.
    if (ExtensionProfile* profile = environments.extensionProfile(); profile && profile->status() == TunnelStatus::disconnected) {
        await(profile->refreshStatus());
    }
    EXPECT_TRUE(settle([&] { return environments.extensionProfile() && environments.extensionProfile()->status() == status; }));
}

void DashboardFixture::host(QWidget* widget, QSize size)
{
    // A second call destroys the earlier window together with the widget in it. The layout below
    // gives the new window ownership of the widget.
    m_window = std::make_unique<QWidget>();
    m_window->setObjectName(QStringLiteral("kelvra.test.window"));
    m_window->setLayoutDirection(QGuiApplication::layoutDirection());
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(widget);
    m_window->resize(size);
    m_window->show();
    EXPECT_TRUE(waitUntilExposed(*m_window));
}

bool settle(const std::function<bool()>& done, int timeoutMs) { return waitUntil(done, std::chrono::milliseconds(timeoutMs)); }

void drain() { EXPECT_TRUE(waitUntilIdle()); }

QImage savePicture(QWidget& window, const QString& name, const QString& language)
{
    // Handles pending layout and paint events first, so the picture shows the settled window.
    QApplication::processEvents();
    const QImage picture = window.grab().toImage();
    keepPicture(picture, QStringLiteral("dashboard"), QStringLiteral("%1-%2").arg(name, language));
    return picture;
}

} // namespace kelvra::test
