/*
 * Turns the probe's requests and frames into compact JSON and back. Encoding goes through one
 * strict dump. Decoding goes through one parse step that accepts nothing but a JSON object, then
 * reads the members by type and gives up on the whole record at the first one that does not fit.
 * Decoding judges shape only: sizes, counts, the version's value and the status text are not
 * looked at, and hasAcceptableStatus is a separate step for a decoded frame. The functions share
 * no state, so they can be called in any order.
 */
#include "ApplicationLibrary/probing/KelvraProbeProtocol.h"

#include "ApplicationLibrary/probing/KelvraProbeStatus.h"
#include "Library/core/JsonMembers.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace kelvra::KelvraEncryptedProfileProbe {
namespace {

using Json = nlohmann::json;

std::string utf8(const QString& text) { return text.toStdString(); }

QByteArray dumped(const Json& value)
{
    // Indent -1 keeps the text on one line, and line breaks inside strings are escaped, so a frame
    // never spans two lines. The strict handler throws on invalid UTF-8 instead of altering the
    // text.
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::strict);
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::optional<Json> parsed(QByteArrayView bytes)
{
    // The last argument turns parse exceptions off, so malformed bytes come back as a discarded
    // value. A bare value such as 5 or an array parses but is refused too.
    Json value = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
        return std::nullopt;
    }
    return value;
}

// Present and a text: the text; absent or null: nothing; anything else: a decoding error.
bool optionalText(const Json& object, const char* key, std::optional<QString>& out)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        out.reset();
        return true;
    }
    if (!it->is_string()) {
        return false;
    }
    out = QString::fromStdString(it->get_ref<const std::string&>());
    return true;
}

bool optionalInteger(const Json& object, const char* key, std::optional<qint64>& out)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        out.reset();
        return true;
    }
    // This test must come first, because is_number_integer is also true for unsigned values.
    // Without the range check 9223372036854775808 would turn into a negative number.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value > std::uint64_t(std::numeric_limits<qint64>::max())) {
            return false;
        }
        out = qint64(value);
        return true;
    }
    if (it->is_number_integer()) {
        out = it->get<std::int64_t>();
        return true;
    }
    // Fractions land here as well: 1.0 is stored as a floating-point number and refused, not
    // rounded.
    return false;
}

std::optional<Profile> decodeProfile(const Json& item)
{
    if (!item.is_object()) {
        return std::nullopt;
    }
    const auto id = JsonMembers::string(item, "id");
    const auto name = JsonMembers::string(item, "name");
    const auto uri = JsonMembers::string(item, "uri");
    Profile profile;
    if (!id || !name || !uri || !optionalText(item, "country", profile.country)) {
        return std::nullopt;
    }
    profile.id = *id;
    profile.name = *name;
    profile.uri = *uri;
    return profile;
}

} // namespace

QByteArray encodeRequest(const Request& request)
{
    Json profiles = Json::array();
    for (const Profile& profile : request.profiles) {
        Json item = { { "id", utf8(profile.id) }, { "name", utf8(profile.name) }, { "uri", utf8(profile.uri) } };
        if (profile.country) {
            item["country"] = utf8(*profile.country);
        }
        profiles.push_back(std::move(item));
    }
    return dumped({ { "version", request.version }, { "directory", utf8(request.directory) },
        { "interfaceName", utf8(request.interfaceName) }, { "profiles", std::move(profiles) } });
}

QByteArray encodeFrame(const Frame& frame)
{
    Json object = { { "id", utf8(frame.id) }, { "status", utf8(frame.status) } };
    // Tests for presence, not for the value, so a delay of 0 is still written.
    if (frame.milliseconds) {
        object["milliseconds"] = *frame.milliseconds;
    }
    return dumped(object);
}

std::optional<Request> decodeRequest(QByteArrayView bytes)
{
    const auto object = parsed(bytes);
    if (!object) {
        return std::nullopt;
    }
    std::optional<qint64> version;
    const auto directory = JsonMembers::string(*object, "directory");
    const auto interfaceName = JsonMembers::string(*object, "interfaceName");
    const auto profiles = object->find("profiles");
    // optionalInteger lets an absent or null version pass, so the extra test on version is what
    // makes the member mandatory.
    if (!optionalInteger(*object, "version", version) || !version || !directory || !interfaceName
        || profiles == object->end() || !profiles->is_array()) {
        return std::nullopt;
    }
    Request request { *version, *directory, *interfaceName, {} };
    for (const Json& item : *profiles) {
        auto profile = decodeProfile(item);
        // One bad profile refuses the whole request, so a caller never gets a silently shortened
        // list.
        if (!profile) {
            return std::nullopt;
        }
        request.profiles.append(std::move(*profile));
    }
    return request;
}

std::optional<Frame> decodeFrame(QByteArrayView bytes)
{
    const auto object = parsed(bytes);
    if (!object) {
        return std::nullopt;
    }
    const auto id = JsonMembers::string(*object, "id");
    const auto status = JsonMembers::string(*object, "status");
    Frame frame;
    if (!id || !status || !optionalInteger(*object, "milliseconds", frame.milliseconds)) {
        return std::nullopt;
    }
    frame.id = *id;
    frame.status = *status;
    return frame;
}

bool hasAcceptableStatus(const Frame& frame)
{
    // A success needs its delay, and both ends count: 0 and 120000 pass, 120001 or no delay fails.
    if (frame.status == KelvraProbeStatus::authenticatedHttps) {
        return frame.milliseconds && *frame.milliseconds >= 0 && *frame.milliseconds <= maximumMilliseconds;
    }
    const bool failureOrUnmeasured = frame.status == KelvraProbeStatus::authenticatedProbeFailed
        || frame.status.startsWith(KelvraProbeStatus::unmeasuredPrefix);
    // A failure or unmeasured status that carries a delay contradicts itself and is refused.
    return failureOrUnmeasured && !frame.milliseconds;
}

} // namespace kelvra::KelvraEncryptedProfileProbe
