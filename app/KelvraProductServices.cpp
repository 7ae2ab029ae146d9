#include "app/KelvraProductServices.h"

#include "ApplicationLibrary/account/KelvraAccountHooks.h"
#include "ApplicationLibrary/catalog/KelvraProfileImporter.h"
#include "ApplicationLibrary/probing/KelvraLatencyService.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"

namespace kelvra::KelvraProductServices {

void install()
{
    KelvraRegionManager::installAccountHooks();
    KelvraAccountHooks hooks = KelvraAccountHooks::installed();
    hooks.removeProductProfile = [] { return KelvraProfileImporter::removeProfile(); };
    hooks.endpointFromVlessUri = [](const QString& vlessUri) -> std::optional<KelvraReportEndpoint> {
        const auto endpoint = KelvraLatencyService::endpoint(vlessUri);
        if (!endpoint) {
            return std::nullopt;
        }
        return KelvraReportEndpoint { endpoint->host, endpoint->port };
    };
    KelvraAccountHooks::install(std::move(hooks));
}

} // namespace kelvra::KelvraProductServices
