// The service's server list, read as the client reads a 2xx body: every record kept has an
// id of its own and a usable endpoint, and turning the list into region rows (with the
// numbering of repeated countries) works in every language.

#include "ApplicationLibrary/account/KelvraApiClient.h"
#include "ApplicationLibrary/catalog/KelvraProfileService.h"
#include "ApplicationLibrary/localization/KelvraLanguage.h"
#include "Library/core/DomainError.h"
#include "fuzz/FuzzSupport.h"

#include <QSet>

#include <nlohmann/json.hpp>

using namespace kelvra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body = fuzz::bytes(data, size).toByteArray();
    nlohmann::json answer;
    try {
        answer = KelvraApiClient::answerObject(body);
    } catch (const DomainError&) {
        return 0;
    }
    const QList<KelvraServerProfile> profiles = KelvraProfileService::parseServerList(answer);
    QSet<QString> ids;
    QList<KelvraRegionItem> items;
    const KelvraLanguage language = KelvraLanguage::allCases()[size % KelvraLanguage::allCases().size()];
    for (const KelvraServerProfile& profile : profiles) {
        KELVRA_FUZZ_REQUIRE(!profile.id.isEmpty() && !ids.contains(profile.id), fuzz::shown(body));
        ids.insert(profile.id);
        const bool probeEndpoint = profile.probeHost && !profile.probeHost->isEmpty() && profile.probePort
            && *profile.probePort >= 1 && *profile.probePort <= 65535;
        KELVRA_FUZZ_REQUIRE(!profile.vlessUri.isEmpty() || probeEndpoint, fuzz::shown(body));
        items.append(KelvraProfileService::regionItem(profile, language));
    }
    KELVRA_FUZZ_REQUIRE(KelvraProfileService::numberDuplicateCountries(items).size() == items.size(), fuzz::shown(body));
    return 0;
}
