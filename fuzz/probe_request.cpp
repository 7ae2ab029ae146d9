// The request the probe child reads from its standard input: any bytes decode to a request
// or to nothing; a decoded request is judged by the child's rules without failing and is
// written back as bytes that decode to the same request.

#include "ApplicationLibrary/probing/KelvraEncryptedProfileProbe.h"
#include "ApplicationLibrary/probing/KelvraProbeProtocol.h"
#include "fuzz/FuzzSupport.h"

using namespace kelvra;
using namespace kelvra::KelvraEncryptedProfileProbe;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (qsizetype(size) > maximumRequestBytes) {
        return 0;
    }
    const QByteArrayView bytes = fuzz::bytes(data, size);
    const std::optional<Request> request = decodeRequest(bytes);
    if (!request) {
        return 0;
    }
    acceptsRequest(*request);
    const QByteArray written = encodeRequest(*request);
    KELVRA_FUZZ_REQUIRE(decodeRequest(written) == request,
        QStringLiteral("read %1\nwrote %2").arg(fuzz::shown(bytes.toByteArray()), fuzz::shown(written)));
    return 0;
}
