#pragma once
// Everything of one run of the application that lives until the event loop ends: the single
// instance, what the scene stands on, the scene, the product's services and the launch
// steps, made in that order and destroyed in reverse.

#include "app/KelvraPlatformServices.h"
#include "app/KelvraProductServices.h"
#include "MacLibrary/SharedScene.h"
#include "MacLibrary/SingleInstance.h"
#include "MacLibrary/StandaloneApplicationDelegate.h"

#include <QObject>
#include <QStringList>

#include <memory>

namespace kelvra {

class KelvraRunningProgram : public QObject {
public:
    // `instance`: already the primary one. `arguments`: the command line without the
    // program name.
    KelvraRunningProgram(std::unique_ptr<SingleInstance> instance, const QStringList& arguments);

private:
    std::unique_ptr<SingleInstance> m_instance;
    KelvraPlatformServices m_platform;
    SharedScene m_scene;
    KelvraProductServices m_services;
    StandaloneApplicationDelegate m_delegate;
};

} // namespace kelvra
