// A datagram that reaches the STUN client or its loopback server from the network: any bytes
// are a message or nothing, a message's addresses keep their family's length, and what a
// message says is written again as a request or an answer and reads back the same.

#include "Library/engine/ZovavuSTUNMessage.h"
#include "fuzz/FuzzSupport.h"

using namespace kelvra;
namespace STUN = kelvra::ZovavuSTUNMessage;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray datagram = fuzz::bytes(data, size).toByteArray();
    const std::optional<STUN::Message> message = STUN::parse(datagram);
    if (!message) {
        return 0;
    }
    KELVRA_FUZZ_REQUIRE(message->transactionID.size() == STUN::transactionIDSize, fuzz::shown(datagram));

    const std::optional<STUN::Message> request = STUN::parse(STUN::request(message->transactionID, message->changeFlags));
    KELVRA_FUZZ_REQUIRE(request && request->type == STUN::bindingRequest && request->transactionID == message->transactionID
            && request->changeFlags == message->changeFlags && !request->mapped,
        fuzz::shown(datagram));

    if (message->mapped && message->origin) {
        const std::optional<STUN::Message> answer
            = STUN::parse(STUN::response(message->transactionID, *message->mapped, *message->origin, message->other));
        KELVRA_FUZZ_REQUIRE(answer && answer->type == STUN::bindingSuccess && answer->mapped == message->mapped
                && answer->origin == message->origin && answer->other == message->other,
            fuzz::shown(datagram));
        KELVRA_FUZZ_REQUIRE(!message->mapped->text().isEmpty(), fuzz::shown(datagram));
    }
    return 0;
}
