#include "ApplicationLibrary/screens/KelvraVPNDisclosure.h"

#include "Library/storage/UserDefaults.h"

namespace kelvra {

bool KelvraVPNDisclosure::accepted()
{
    return UserDefaults::standard().integer(key).value_or(0) > 1;
}

void KelvraVPNDisclosure::accept()
{
    UserDefaults& defaults = UserDefaults::standard();
    defaults.set(key, acceptedVersion);
    // The acceptance must survive a crash right after it: the tunnel starts next.
    defaults.synchronize();
}

} // namespace kelvra
