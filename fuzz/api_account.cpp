// The service's answers about the account: the body of a 2xx answer read as the client
// reads it, then the session, the account details and each device; the error text of a
// failed answer. None of them may fail on any body, and what they give keeps its promises.

#include "ApplicationLibrary/account/KelvraApiClient.h"
#include "ApplicationLibrary/account/KelvraModelParsers.h"
#include "Library/core/DomainError.h"
#include "fuzz/FuzzSupport.h"

#include <nlohmann/json.hpp>

using namespace kelvra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body = fuzz::bytes(data, size).toByteArray();
    if (const std::optional<QString> message = KelvraApiClient::errorMessage(body)) {
        KELVRA_FUZZ_REQUIRE(!message->isEmpty(), fuzz::shown(body));
    }
    nlohmann::json answer;
    try {
        answer = KelvraApiClient::answerObject(body);
    } catch (const DomainError&) {
        return 0;
    }
    KELVRA_FUZZ_REQUIRE(answer.is_object(), fuzz::shown(body));
    KelvraModelParsers::parseSession(answer);
    const KelvraAccountDetails details = KelvraModelParsers::parseAccountDetails(answer);
    KELVRA_FUZZ_REQUIRE(details.deviceLimit >= 1, fuzz::shown(body));
    for (const KelvraAccountDevice& device : details.devices) {
        KELVRA_FUZZ_REQUIRE(!device.installId.isEmpty(), fuzz::shown(body));
    }
    const auto devices = answer.find("devices");
    if (devices != answer.end() && devices->is_array()) {
        for (const nlohmann::json& item : *devices) {
            if (const auto device = KelvraModelParsers::parseDevice(item)) {
                KELVRA_FUZZ_REQUIRE(!device->installId.isEmpty(), fuzz::shown(body));
            }
        }
    }
    return 0;
}
