#include "ApplicationLibrary/foundation/KelvraFoundationResources.h"

#include <QtGlobal>

#include <mutex>

// Q_INIT_RESOURCE has to be used outside any namespace.
static void initKelvraFoundationResources()
{
    Q_INIT_RESOURCE(KelvraFoundation);
}

namespace kelvra::KelvraFoundationResources {

void ensureLoaded()
{
    static std::once_flag once;
    std::call_once(once, initKelvraFoundationResources);
}

} // namespace kelvra::KelvraFoundationResources
