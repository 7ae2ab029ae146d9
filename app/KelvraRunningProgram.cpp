#include "app/KelvraRunningProgram.h"

#include "MacLibrary/LaunchArguments.h"

namespace kelvra {

KelvraRunningProgram::KelvraRunningProgram(std::unique_ptr<SingleInstance> instance, const QStringList& arguments)
    : m_instance(std::move(instance))
    , m_scene(KelvraProductServices::sceneEnvironment())
    , m_services(m_scene.environments())
    , m_delegate(m_scene, ApplicationDelegate::LaunchEnvironment::standard(), StandaloneApplicationDelegate::SetupEnvironment::standard())
{
    m_delegate.applicationWillFinishLaunching();
    QObject::connect(m_instance.get(), &SingleInstance::launched, &m_delegate, &ApplicationDelegate::handleLaunchAgain);
    m_delegate.applicationDidFinishLaunching(LaunchArguments::parse(arguments));
}

} // namespace kelvra
