#include "app/KelvraRunningProgram.h"

#include "MacLibrary/LaunchArguments.h"

#include <QCoreApplication>

namespace kelvra {

KelvraRunningProgram::KelvraRunningProgram(std::unique_ptr<SingleInstance> instance, const QStringList& arguments)
    : m_instance(std::move(instance))
    , m_scene(KelvraProductServices::sceneEnvironment(m_platform))
    , m_services(m_scene.scene().environments(), m_platform)
    , m_delegate(m_scene.scene(), ApplicationDelegate::LaunchEnvironment::standard(), StandaloneApplicationDelegate::SetupEnvironment::standard())
{
    m_delegate.applicationWillFinishLaunching();
    // The stores start from the event loop (the account's session, the regions); started
    // here, their first requests go out before the window is built, and their answers come
    // while it is.
    QCoreApplication::sendPostedEvents();
    QObject::connect(m_instance.get(), &SingleInstance::launched, &m_delegate, &ApplicationDelegate::handleLaunchAgain);
    m_delegate.applicationDidFinishLaunching(LaunchArguments::parse(arguments));
}

} // namespace kelvra
