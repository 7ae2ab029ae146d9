/*
 * Drives a real window from a test thread by running the Qt event loop until a condition holds.
 * The fixture loads a tunnel profile if the test asks for one, then builds the window around its
 * own peer, environments, notifications and pages. The free functions keep no state: the alert
 * helpers search the application's top-level widgets afresh, so they work for whichever window
 * raised the box.
 */
#include "tests/engine_window/EngineWindowTestSupport.h"

#include "Library/tunnel/ExtensionProfile.h"
#include "MacLibrary/SidebarView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoroTask>
#include <QListWidget>
#include <QMessageBox>
#include <QTest>
#include <QVBoxLayout>

namespace kelvra::test {
namespace {

QMessageBox* openAlert()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible() && box->objectName() == QLatin1String("alert")) {
            return box;
        }
    }
    return nullptr;
}

} // namespace

WindowFixture::~WindowFixture()
{
    // The view was given references to the fixture's other members, so the window goes while they
    // still exist, and the events this leaves behind run before they are destroyed.
    m_window.reset();
    QApplication::processEvents();
}

void WindowFixture::loadProfile(TunnelStatus status)
{
    // The peer has its status before the profile is loaded; the null check below must pass before
    // the wait dereferences the profile.
    peer.setTunnelStatus(status);
    QCoro::waitFor(ExtensionProfile::install());
    QCoro::waitFor(environments.reload());
    ASSERT_NE(environments.extensionProfile(), nullptr);
    ASSERT_TRUE(settle([&] { return environments.extensionProfile()->status() == status; }));
}

MainView& WindowFixture::open(QSize size)
{
    m_window = std::make_unique<QWidget>();
    m_window->setObjectName(QStringLiteral("engineMain"));
    m_window->setWindowTitle(QStringLiteral("Kelvra"));
    m_window->setLayoutDirection(QGuiApplication::layoutDirection());
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The window owns the view as its child, so m_view is valid only until m_window is reset or
    // replaced.
    m_view = new MainView(environments, notifications, pages, m_window.get());
    layout->addWidget(m_view);
    m_window->resize(size);
    m_window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    // The window reloads the environments when it appears.
    settle([&] { return !environments.extensionProfileLoading(); });
    return *m_view;
}

bool settle(const std::function<bool()>& done, int timeoutMs)
{
    return QTest::qWaitFor(done, timeoutMs);
}

QStringList sidebarTexts(MainView& view)
{
    QStringList texts;
    QListWidget* list = view.sidebar().list();
    for (int row = 0; row < list->count(); ++row) {
        texts.append(list->item(row)->text());
    }
    return texts;
}

bool pressAlertButton(const QString& objectName)
{
    if (!QTest::qWaitFor([] { return openAlert() != nullptr; }, 2000)) {
        return false;
    }
    // The box is looked up by object name, not label, so a translated button is still found.
    auto* button = openAlert()->findChild<QAbstractButton*>(objectName);
    if (!button) {
        return false;
    }
    button->click();
    QApplication::processEvents();
    return true;
}

QString alertTitle()
{
    (void)QTest::qWaitFor([] { return openAlert() != nullptr; }, 1000);
    QMessageBox* box = openAlert();
    return box ? box->text() : QString();
}

QString alertMessage()
{
    (void)QTest::qWaitFor([] { return openAlert() != nullptr; }, 1000);
    QMessageBox* box = openAlert();
    return box ? box->informativeText() : QString();
}

} // namespace kelvra::test
