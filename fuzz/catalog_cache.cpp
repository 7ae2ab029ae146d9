// The catalog cache file: any bytes decode to a list or to nothing, and a list that decodes
// is written back by the encoder as bytes that decode to the same list. The first input
// byte chooses the form: the whole file as given, or the entries text inside an intact
// envelope (so the entries reader is reached past the digest).

#include "ApplicationLibrary/catalog/KelvraCatalogCacheCodec.h"
#include "fuzz/FuzzSupport.h"

#include <nlohmann/json.hpp>

using namespace kelvra;

namespace {

const QString kOwner = QStringLiteral("3f1c0e9b7a2d4c6e8f0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60");
constexpr qint64 kNow = 1'767'225'600'000;

QByteArray envelopeAround(const QByteArray& entries, qint64 savedAtMs)
{
    const nlohmann::json envelope = { { "entries", entries.toBase64().toStdString() }, { "ownerID", kOwner.toStdString() },
        { "savedAtMs", savedAtMs }, { "sha256", KelvraCatalogCacheCodec::digest(entries, kOwner, savedAtMs).toStdString() },
        { "version", 1 } };
    return QByteArray::fromStdString(envelope.dump());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const QByteArray rest = fuzz::bytes(data + 1, size - 1).toByteArray();
    const QByteArray file = data[0] % 2 == 0 ? rest : envelopeAround(rest, kNow - qint64(data[0]) * 1000);
    const auto profiles = KelvraCatalogCacheCodec::decode(file, kOwner, kNow);
    if (!profiles) {
        return 0;
    }
    KELVRA_FUZZ_REQUIRE(!profiles->isEmpty(), fuzz::shown(file));
    const QByteArray written = KelvraCatalogCacheCodec::encode(*profiles, kOwner, kNow);
    KELVRA_FUZZ_REQUIRE(KelvraCatalogCacheCodec::decode(written, kOwner, kNow) == profiles,
        QStringLiteral("read %1\nwrote %2").arg(fuzz::shown(file), fuzz::shown(written)));
    return 0;
}
