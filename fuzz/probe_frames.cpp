// What the probe parent reads from a child: its output cut into lines as the parent cuts
// it (bytes after the last line feed are never decoded), each line decoded as a frame and
// recorded for the batch. A frame written back decodes equal; every profile of the batch
// ends with exactly one result, whatever the child wrote.

#include "ApplicationLibrary/probing/ChildState.h"
#include "ApplicationLibrary/probing/KelvraProbeProtocol.h"
#include "fuzz/FuzzSupport.h"

#include <QSet>

using namespace kelvra;
using namespace kelvra::KelvraEncryptedProfileProbe;

namespace {

QList<KelvraServerProfile> batch()
{
    QList<KelvraServerProfile> profiles;
    for (const char* id : { "a", "b", "de-1", "a" }) {
        KelvraServerProfile profile;
        profile.id = QString::fromLatin1(id);
        profile.countryName = QStringLiteral("Germany");
        profile.vlessUri = QStringLiteral("vless://3f2a9c1e-7b4d-4e8a-9c21-5d6e7f8a9b0c@203.0.113.7:443?security=reality&sni=a.test&pbk=KEY");
        profiles.append(profile);
    }
    return profiles;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (qsizetype(size) > maximumOutputBytes) {
        return 0;
    }
    QSet<QString> heard;
    bool heardTwice = false;
    ChildState state(batch(), QStringLiteral("batch-1"), QStringLiteral("gen-1"),
        [&](const KelvraProfileLatency& result) {
            heardTwice |= heard.contains(result.profileId);
            heard.insert(result.profileId);
        },
        std::chrono::milliseconds(500));
    QByteArray output = fuzz::bytes(data, size).toByteArray();
    qsizetype end = 0;
    while ((end = output.indexOf('\n')) >= 0) {
        const QByteArrayView line(output.constData(), end);
        if (const std::optional<Frame> frame = decodeFrame(line)) {
            const QByteArray written = encodeFrame(*frame);
            KELVRA_FUZZ_REQUIRE(decodeFrame(written) == frame,
                QStringLiteral("read %1\nwrote %2").arg(fuzz::shown(line.toByteArray()), fuzz::shown(written)));
            state.recordFrame(*frame);
        }
        output.remove(0, end + 1);
    }
    const ProbeResults results = state.finishUnmeasured();
    KELVRA_FUZZ_REQUIRE(!heardTwice, QStringLiteral("a profile was reported twice"));
    KELVRA_FUZZ_REQUIRE(results.size() == 3, QStringLiteral("%1 results for 3 profiles").arg(results.size()));
    for (const QString& id : { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("de-1") }) {
        KELVRA_FUZZ_REQUIRE(results.contains(id), id);
    }
    return 0;
}
