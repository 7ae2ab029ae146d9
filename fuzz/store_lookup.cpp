// The application store's lookup answer and the listing remembered from it, read from the
// same bytes as the store reads them: any bytes give an answer, a remembered listing or a
// DomainError, and a listing that reads is remembered as text that reads back equal.

#include "ApplicationLibrary/home/store/KelvraAppStoreLookup.h"
#include "Library/core/DomainError.h"
#include "fuzz/FuzzSupport.h"

#include <nlohmann/json.hpp>

using namespace kelvra;
using namespace kelvra::KelvraAppStoreLookup;

namespace {

void remembers(const Cached& cached)
{
    const std::string written = cached.toJson().dump();
    const Cached read = Cached::fromJson(nlohmann::json::parse(written, nullptr, false));
    KELVRA_FUZZ_REQUIRE(read == cached, fuzz::shown(written));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const nlohmann::json json = nlohmann::json::parse(data, data + size, nullptr, false);
    try {
        for (const Listing& listing : Response::fromJson(json).results) {
            remembers({ QStringLiteral("de"), listing });
        }
    } catch (const DomainError&) {
    }
    try {
        remembers(Cached::fromJson(json));
    } catch (const DomainError&) {
    }
    return 0;
}
