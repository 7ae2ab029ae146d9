// What the program decodes from an engine it controls, remote or not: the events of a
// Tailscale subscription and ping (TailscaleCodec), of a network-quality test
// (NetworkQualityCodec), of a STUN test (STUNTestCodec) and of an SSH session
// (TailscaleSSHCodec). Any event name with any data gives at most one report; a stream ends
// exactly on its result or error; and what a report carries, written as the event again,
// is read back as the same report. A Tailscale status split into parts (TailscaleStatusParts)
// comes back together as it was, in parts no larger than asked for.
//
// Input: the first byte picks the event's name (one of each codec's names, or an unknown
// one); the rest is the event's data as JSON text (anything but an object counts as {}).

#include "Library/tunnel/ToolTestCodec.h"
#include "Library/tunnel/TailscaleCodec.h"
#include "Library/tunnel/TailscaleSSHCodec.h"
#include "fuzz/FuzzSupport.h"

#include <QJsonDocument>

#include <functional>

using namespace kelvra;

namespace {

// One report as the handler got it: its kind, whether it ends the stream, and its value
// written back as event data.
struct Report {
    QString kind;
    bool ends = false;
    QJsonObject data;

    bool operator==(const Report&) const = default;
};

QJsonObject messageData(const std::optional<QString>& message) { return TailscaleSSHCodec::errorData(message); }

class Recorder final : public ZovavuTailscaleStatusHandler,
                       public ZovavuTailscalePingHandler,
                       public ZovavuNetworkQualityTestHandler,
                       public ZovavuSTUNTestHandler,
                       public ZovavuTailscaleSSHHandler {
public:
    QList<Report> reports;

    void onStatusUpdate(const ZovavuTailscaleStatusUpdate& update) override { add(TailscaleCodec::statusEvent, false, TailscaleCodec::encode(update)); }
    void onPingResult(const ZovavuTailscalePingResult& result) override { add(TailscaleCodec::pingResultEvent, false, TailscaleCodec::encode(result)); }
    void onProgress(const ZovavuNetworkQualityProgress& progress) override { add(NetworkQualityCodec::progressEvent, false, NetworkQualityCodec::encode(progress)); }
    void onResult(const ZovavuNetworkQualityResult& result) override { add(NetworkQualityCodec::resultEvent, true, NetworkQualityCodec::encode(result)); }
    void onProgress(const ZovavuSTUNTestProgress& progress) override { add(STUNTestCodec::progressEvent, false, STUNTestCodec::encode(progress)); }
    void onResult(const ZovavuSTUNTestResult& result) override { add(STUNTestCodec::resultEvent, true, STUNTestCodec::encode(result)); }
    void onReady() override { add(TailscaleSSHCodec::readyEvent, false, {}); }
    void onOutput(const QByteArray& bytes) override { add(TailscaleSSHCodec::outputEvent, false, TailscaleSSHCodec::bytesData(bytes)); }
    void onAuthBanner(const std::optional<QString>& banner) override
    {
        add(TailscaleSSHCodec::bannerEvent, false, banner ? TailscaleSSHCodec::bannerData(*banner) : QJsonObject { { "text", QJsonValue() } });
    }
    void onExit(qint32 exitCode, const std::optional<QString>& signal, const std::optional<QString>& errorMessage) override
    {
        add(TailscaleSSHCodec::exitEvent, true, TailscaleSSHCodec::exitData(exitCode, signal, errorMessage));
    }
    // Every codec's error: the name the codec gave it is set by the caller.
    void onError(const std::optional<QString>& message) override { add(QString(), true, messageData(message)); }

private:
    void add(const QString& kind, bool ends, const QJsonObject& data) { reports.append({ kind, ends, data }); }
};

struct Codec {
    QStringList names;
    std::function<bool(Recorder&, const QString&, const QJsonObject&)> deliver;
};

const QList<Codec>& codecs()
{
    static const QList<Codec> all {
        { { TailscaleCodec::statusEvent, TailscaleCodec::errorEvent },
            [](Recorder& r, const QString& n, const QJsonObject& d) {
                TailscaleStatusParts::Assembly parts;
                return TailscaleCodec::deliver(static_cast<ZovavuTailscaleStatusHandler&>(r), parts, n, d);
            } },
        { { TailscaleCodec::pingResultEvent, TailscaleCodec::pingErrorEvent },
            [](Recorder& r, const QString& n, const QJsonObject& d) { return TailscaleCodec::deliver(static_cast<ZovavuTailscalePingHandler&>(r), n, d); } },
        { { NetworkQualityCodec::progressEvent, NetworkQualityCodec::resultEvent, NetworkQualityCodec::errorEvent },
            [](Recorder& r, const QString& n, const QJsonObject& d) { return NetworkQualityCodec::deliver(r, n, d); } },
        { { STUNTestCodec::progressEvent, STUNTestCodec::resultEvent, STUNTestCodec::errorEvent },
            [](Recorder& r, const QString& n, const QJsonObject& d) { return STUNTestCodec::deliver(r, n, d); } },
        { { TailscaleSSHCodec::readyEvent, TailscaleSSHCodec::bannerEvent, TailscaleSSHCodec::outputEvent, TailscaleSSHCodec::exitEvent,
              TailscaleSSHCodec::errorEvent },
            [](Recorder& r, const QString& n, const QJsonObject& d) { return TailscaleSSHCodec::deliver(r, n, d); } },
    };
    return all;
}

std::optional<Report> deliverOnce(const Codec& codec, const QString& name, const QJsonObject& data, const QString& detail)
{
    Recorder recorder;
    const bool ended = codec.deliver(recorder, name, data);
    KELVRA_FUZZ_REQUIRE(recorder.reports.size() <= 1, detail);
    if (recorder.reports.isEmpty()) {
        // A part of a status that others must complete gives nothing yet.
        const bool statusPart = name == TailscaleCodec::statusEvent && data.contains(QLatin1String("part"));
        KELVRA_FUZZ_REQUIRE(!ended && (!codec.names.contains(name) || statusPart), detail);
        return std::nullopt;
    }
    Report report = recorder.reports.first();
    KELVRA_FUZZ_REQUIRE(report.ends == ended && codec.names.contains(name), detail);
    if (report.kind.isEmpty()) {
        report.kind = name;
    }
    KELVRA_FUZZ_REQUIRE(report.kind == name, detail);
    return report;
}

// A status split into parts of `partBytes` (when it can be) is put back together exactly,
// and no part is larger than that.
void checkParts(const QJsonObject& statusData, const QString& detail)
{
    constexpr qsizetype partBytes = 1500;
    const ZovavuTailscaleStatusUpdate update = TailscaleCodec::decodeStatusUpdate(statusData);
    const std::optional<QList<QJsonObject>> parts = TailscaleStatusParts::split(update, partBytes);
    if (!parts) {
        return;
    }
    TailscaleStatusParts::Assembly assembly;
    std::optional<ZovavuTailscaleStatusUpdate> assembled;
    for (qsizetype i = 0; i < parts->size(); ++i) {
        const QByteArray text = QJsonDocument(parts->at(i)).toJson(QJsonDocument::Compact);
        KELVRA_FUZZ_REQUIRE(text.size() <= partBytes, detail + QStringLiteral("\npart: ") + QString::fromUtf8(text));
        assembled = assembly.add(parts->at(i));
        KELVRA_FUZZ_REQUIRE(assembled.has_value() == (i == parts->size() - 1), detail);
    }
    KELVRA_FUZZ_REQUIRE(assembled == update, detail);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    QStringList names;
    for (const Codec& codec : codecs()) {
        names += codec.names;
    }
    names.append(QStringLiteral("no.such.event"));
    const QString name = names[quint8(data[0]) % names.size()];
    const QByteArray text = fuzz::bytes(data + 1, size - 1).toByteArray();
    const QJsonObject eventData = QJsonDocument::fromJson(text).object();
    const QString detail = name + QLatin1Char(' ') + fuzz::shown(text);
    for (const Codec& codec : codecs()) {
        const std::optional<Report> report = deliverOnce(codec, name, eventData, detail);
        if (report) {
            const std::optional<Report> again = deliverOnce(codec, name, report->data, detail);
            KELVRA_FUZZ_REQUIRE(again == report, detail + QStringLiteral("\nwritten back: ")
                    + QString::fromUtf8(QJsonDocument(report->data).toJson(QJsonDocument::Compact)));
            if (report->kind == TailscaleCodec::statusEvent) {
                checkParts(report->data, detail);
            }
        }
    }
    return 0;
}
