#include "Library/core/CanonicalJson.h"

#include "Library/core/JsonError.h"
#include "Library/core/Utf8.h"

#include <algorithm>
#include <string>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace kelvra::CanonicalJson {
namespace {

// Room for a whole engine configuration, so the text is not regrown as it is written.
constexpr qsizetype kTypicalSize = 4096;

template <typename Out>
void appendText(const std::string& text, Out& out)
{
    out.append(text.data(), text.size());
}

// Written into a std::string for a configuration (its appends are inline; QByteArray's were
// a tenth of building one) and straight into the caller's QByteArray for a large text.
template <typename Out>
void writeString(const std::string& text, Out& out)
{
    if (!Utf8::isValid(text)) {
        throw JsonError::notUtf8();
    }
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    // Characters written as they are go out in runs: one append per character was most of
    // the writer's time on a configuration.
    const auto plain = [](unsigned char c) { return c >= 0x20 && c != '"' && c != '\\' && c != '/'; };
    for (auto it = text.cbegin(); it != text.cend();) {
        const auto run = std::find_if_not(it, text.cend(), [&](char c) { return plain(static_cast<unsigned char>(c)); });
        out.append(&*it, run - it);
        if (run == text.cend()) {
            break;
        }
        const auto c = static_cast<unsigned char>(*run);
        it = run + 1;
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '/': out.append("\\/"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            out.append("\\u00");
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    out.push_back('"');
}

template <typename Json, typename Out>
void writeValue(const Json& value, Out& out);

// Members in key order, as (key, value) pairs of an items() range or of pointers.
template <typename Members, typename Out>
void writeMembers(const Members& members, Out& out)
{
    out.push_back('{');
    bool first = true;
    for (const auto& member : members) {
        if (!first) {
            out.push_back(',');
        }
        first = false;
        if constexpr (requires { member.key(); }) {
            writeString(member.key(), out);
            out.push_back(':');
            writeValue(member.value(), out);
        } else {
            writeString(*member.first, out);
            out.push_back(':');
            writeValue(*member.second, out);
        }
    }
    out.push_back('}');
}

template <typename Json, typename Out>
void writeValue(const Json& value, Out& out)
{
    switch (value.type()) {
    case nlohmann::json::value_t::object:
        if constexpr (std::is_same_v<Json, nlohmann::json>) {
            // Its members are kept in a map ordered by the same byte comparison.
            writeMembers(value.items(), out);
        } else {
            std::vector<std::pair<const std::string*, const Json*>> members;
            members.reserve(value.size());
            for (auto it = value.begin(); it != value.end(); ++it) {
                members.emplace_back(&it.key(), &it.value());
            }
            std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
            writeMembers(members, out);
        }
        break;
    case nlohmann::json::value_t::array: {
        out.push_back('[');
        bool first = true;
        for (const auto& item : value) {
            if (!first) {
                out.push_back(',');
            }
            first = false;
            writeValue(item, out);
        }
        out.push_back(']');
        break;
    }
    case nlohmann::json::value_t::string:
        writeString(value.template get_ref<const std::string&>(), out);
        break;
    case nlohmann::json::value_t::discarded:
        throw JsonError::discardedValue();
    case nlohmann::json::value_t::null: out.append("null"); break;
    case nlohmann::json::value_t::boolean: out.append(value.template get<bool>() ? "true" : "false"); break;
    case nlohmann::json::value_t::number_integer: appendText(std::to_string(value.template get<std::int64_t>()), out); break;
    case nlohmann::json::value_t::number_unsigned: appendText(std::to_string(value.template get<std::uint64_t>()), out); break;
    default:
        // Floating-point numbers: nlohmann already writes the shortest round-trip form.
        appendText(value.dump(), out);
    }
}

} // namespace

QByteArray write(const nlohmann::json& value)
{
    std::string out;
    out.reserve(kTypicalSize);
    writeValue(value, out);
    return QByteArray(out.data(), qsizetype(out.size()));
}

QByteArray write(const nlohmann::ordered_json& value)
{
    std::string out;
    out.reserve(kTypicalSize);
    writeValue(value, out);
    return QByteArray(out.data(), qsizetype(out.size()));
}

void append(const nlohmann::json& value, QByteArray& out) { writeValue(value, out); }

QString writeText(const nlohmann::json& value) { return QString::fromUtf8(write(value)); }

} // namespace kelvra::CanonicalJson
