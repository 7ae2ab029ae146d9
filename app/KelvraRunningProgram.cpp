#include "app/KelvraRunningProgram.h"

#include "MacLibrary/launch/LaunchArguments.h"

namespace kelvra {

KelvraRunningProgram::KelvraRunningProgram(std::unique_ptr<SingleInstance> instance, QPointer<QWidget> launchWindow,
                                           const QStringList& arguments)
    : m_instance(std::move(instance))
    , m_scene(sceneEnvironment(std::move(launchWindow), m_platform))
    , m_services(m_scene.environments(), m_platform)
    , m_delegate(m_scene, ApplicationDelegate::LaunchEnvironment::standard(), StandaloneApplicationDelegate::SetupEnvironment::standard())
{
    m_delegate.applicationWillFinishLaunching();
    QObject::connect(m_instance.get(), &SingleInstance::launched, &m_delegate, &ApplicationDelegate::handleLaunchAgain);
    m_delegate.applicationDidFinishLaunching(LaunchArguments::parse(arguments));
}

MacApplication::Environment KelvraRunningProgram::sceneEnvironment(QPointer<QWidget> launchWindow, KelvraPlatformServices& platform)
{
    MacApplication::Environment environment = KelvraProductServices::sceneEnvironment(platform);
    environment.launchWindow = std::move(launchWindow);
    return environment;
}

} // namespace kelvra
