/*
 * Assembles the program inside the test process and gives tests the means to find, click, read and
 * picture its widgets. The constructor starts the demo service, claims the home, installs the
 * secret store and only then builds the program. A failed step returns early and leaves m_program
 * null, so a test checks started() before it uses the windows. The free functions search the
 * application's live widgets and need no ScenarioProgram object.
 */
#include "tests/scenarios/ScenarioProgram.h"

#include "ApplicationLibrary/account/KelvraUiConfig.h"
#include "ApplicationLibrary/foundation/KelvraLoadingButton.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/home/KelvraHomeRoot.h"
#include "ApplicationLibrary/home/KelvraHomeView.h"
#include "ApplicationLibrary/probing/KelvraEncryptedProfileProbe.h"
#include "app/KelvraRunningProgram.h"
#include "ApplicationLibrary/account/KelvraAuthStorage.h"
#include "MacLibrary/MacApplication.h"
#include "MacLibrary/MainView.h"
#include "MacLibrary/SingleInstance.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace kelvra::test {

ScenarioProgram::ScenarioProgram(const QStringList& arguments)
{
    // The service's file lies in m_serviceFolder, which is declared earlier and therefore outlives
    // the process object.
    m_service = std::make_unique<DemoServiceProcess>(m_serviceFolder.filePath(QStringLiteral("demo-service.json")));
    if (!m_service->isRunning()) {
        ADD_FAILURE() << "the demo service did not start";
        return;
    }
    // The built programs stand in for the installed ones: the tunnel host, and the
    // application itself as the probe child (this process is a test, not kelvra).
    qputenv("KELVRA_SYSTEM_BIN", kelvraSystemProgram().toLocal8Bit());
    KelvraEncryptedProfileProbe::setOwnExecutable(buildTreePath(QStringLiteral("app/kelvra")));
    // The demo keeps one region unreachable on purpose; its measurement gives up sooner.
    qputenv("KELVRA_PROBE_PASS_WAIT_MS", "3000");
    QApplication::setApplicationVersion(KelvraUiConfig::version());

    auto instance = std::make_unique<SingleInstance>();
    // A constructor cannot use the ASSERT macros, which return a value-less statement from it, so
    // failures are recorded and started() stays false.
    if (!instance->becomePrimary()) {
        ADD_FAILURE() << "another program holds this home";
        return;
    }
    m_secrets.emplace();
    KelvraAuthStorage::readAhead();
    m_program = std::make_unique<KelvraRunningProgram>(std::move(instance), arguments);
}

ScenarioProgram::~ScenarioProgram()
{
    // The program goes first, while the secret store and the demo service still exist.
    m_program.reset();
}

MacApplication& ScenarioProgram::scene() const { return *MacApplication::shared(); }

QWidget* ScenarioProgram::mainWindow() const { return scene().mainWindow(); }

// Needs a started program whose main window already holds a KelvraHomeRoot; neither pointer is
// checked.
KelvraHomeView& ScenarioProgram::home() const { return *mainWindow()->findChild<KelvraHomeRoot*>()->homeView(); }

MainView* ScenarioProgram::engineWindow() const { return scene().engineWindow(); }

MainView& ScenarioProgram::openEngineWindow() { return *scene().openEngineWindow(); }

int ScenarioProgram::runUntilEnd(std::chrono::milliseconds limit)
{
    QTimer stuck;
    stuck.setSingleShot(true);
    // exec() returns the 99 given here. The timer is local, so it cannot end a later event loop.
    QObject::connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    stuck.start(limit);
    return QApplication::exec();
}

QWidget* shownWidget(const QString& name, const QMetaObject& type)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) {
            continue;
        }
        // The type must match as well as the name: shown<T>() relies on this for its static_cast.
        // A hidden or differently typed namesake is passed over and the search goes on.
        if (window->objectName() == name && type.cast(window)) {
            return window;
        }
        for (QWidget* child : window->findChildren<QWidget*>(name)) {
            if (child->isVisibleTo(window) && type.cast(child)) {
                return child;
            }
        }
    }
    return nullptr;
}

void click(QWidget* widget)
{
    // On null this leaves click() only and the caller runs on, so click(waitForShown(...)) reports
    // a missing widget as a test failure.
    ASSERT_NE(widget, nullptr);
    // A button with a loading line under it takes the click on its button only.
    if (auto* loading = qobject_cast<KelvraLoadingButton*>(widget)) {
        widget = loading->button();
    }
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

QStringList visibleTexts(const QWidget* root)
{
    QStringList texts;
    for (const QWidget* widget : root->findChildren<QWidget*>()) {
        // Visibility is judged relative to root, whose own text is not collected, only that of its
        // descendants.
        if (!widget->isVisibleTo(root)) {
            continue;
        }
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            texts.append(label->text());
        } else if (const auto* text = qobject_cast<const KelvraTextLabel*>(widget)) {
            texts.append(text->text());
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            texts.append(button->text());
        }
    }
    texts.removeAll(QString());
    return texts;
}

QImage saveWindowPng(QWidget* widget, const QString& name)
{
    QWidget* window = widget->window();
    // Lets pending layout and paint events run first, so the picture shows the current state.
    QApplication::processEvents();
    const QImage image = window->grab().toImage();
    keepPicture(image, QStringLiteral("scenarios"), name);
    return image;
}

} // namespace kelvra::test
