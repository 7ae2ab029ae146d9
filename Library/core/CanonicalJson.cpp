#include "Library/core/CanonicalJson.h"

#include "Library/core/JsonError.h"
#include "Library/core/Utf8.h"

#include <algorithm>
#include <vector>

namespace kelvra::CanonicalJson {
namespace {

void writeString(const std::string& text, QByteArray& out)
{
    if (!Utf8::isValid(text)) {
        throw JsonError::notUtf8();
    }
    static constexpr char hex[] = "0123456789abcdef";
    out.append('"');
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
            out.append(hex[c >> 4]);
            out.append(hex[c & 0xF]);
        }
    }
    out.append('"');
}

template <typename Json>
void writeValue(const Json& value, QByteArray& out)
{
    switch (value.type()) {
    case nlohmann::json::value_t::object: {
        std::vector<const std::string*> keys;
        keys.reserve(value.size());
        for (auto it = value.begin(); it != value.end(); ++it) {
            keys.push_back(&it.key());
        }
        std::sort(keys.begin(), keys.end(), [](auto* a, auto* b) { return *a < *b; });
        out.append('{');
        bool first = true;
        for (const std::string* key : keys) {
            if (!first) {
                out.append(',');
            }
            first = false;
            writeString(*key, out);
            out.append(':');
            writeValue(value.at(*key), out);
        }
        out.append('}');
        break;
    }
    case nlohmann::json::value_t::array: {
        out.append('[');
        bool first = true;
        for (const auto& item : value) {
            if (!first) {
                out.append(',');
            }
            first = false;
            writeValue(item, out);
        }
        out.append(']');
        break;
    }
    case nlohmann::json::value_t::string:
        writeString(value.template get_ref<const std::string&>(), out);
        break;
    case nlohmann::json::value_t::discarded:
        throw JsonError::discardedValue();
    default:
        // null, booleans and numbers: nlohmann already writes the shortest round-trip form.
        out.append(QByteArray::fromStdString(value.dump()));
    }
}

} // namespace

QByteArray write(const nlohmann::json& value)
{
    QByteArray out;
    writeValue(value, out);
    return out;
}

QByteArray write(const nlohmann::ordered_json& value)
{
    QByteArray out;
    writeValue(value, out);
    return out;
}

QString writeText(const nlohmann::json& value) { return QString::fromUtf8(write(value)); }

} // namespace kelvra::CanonicalJson
