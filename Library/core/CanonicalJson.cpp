#include "Library/core/CanonicalJson.h"

#include "Library/core/JsonError.h"
#include "Library/core/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace kelvra::CanonicalJson {
namespace {

// The text as it is written: in blocks, gathered once at the end. A configuration fits the
// first block; a text of megabytes (a large list of routing rules) grown in one piece was
// copied at every doubling, and each new piece made the allocator sweep its free lists.
class BlockText {
public:
    void push_back(char c)
    {
        if (m_next == m_end) {
            addBlock();
        }
        *m_next++ = c;
    }
    void append(const char* data, size_t size)
    {
        while (size > 0) {
            if (m_next == m_end) {
                addBlock();
            }
            const size_t count = std::min(size, size_t(m_end - m_next));
            std::memcpy(m_next, data, count);
            m_next += count;
            data += count;
            size -= count;
        }
    }
    void append(const char* text) { append(text, std::strlen(text)); }

    QByteArray take() const
    {
        qsizetype size = 0;
        for (const Block& block : m_blocks) {
            size += qsizetype(block.size);
        }
        size -= qsizetype(m_end - m_next);
        QByteArray text(size, Qt::Uninitialized);
        char* to = text.data();
        for (const Block& block : m_blocks) {
            const size_t used = &block == &m_blocks.back() ? size_t(m_next - block.data.get()) : block.size;
            std::memcpy(to, block.data.get(), used);
            to += used;
        }
        return text;
    }

private:
    struct Block {
        std::unique_ptr<char[]> data;
        size_t size = 0;
    };
    // Room for a whole engine configuration first; then larger blocks up to a size the
    // allocator keeps reusing.
    static constexpr size_t kFirstBlock = 4096;
    static constexpr size_t kLargestBlock = 64 * 1024;

    void addBlock()
    {
        const size_t size = m_blocks.empty() ? kFirstBlock : std::min(kLargestBlock, 2 * m_blocks.back().size);
        m_blocks.push_back({ std::make_unique_for_overwrite<char[]>(size), size });
        m_next = m_blocks.back().data.get();
        m_end = m_next + size;
    }

    std::vector<Block> m_blocks;
    char* m_next = nullptr;
    char* m_end = nullptr;
};

template <typename Out>
void appendText(const std::string& text, Out& out)
{
    out.append(text.data(), text.size());
}

// Written into blocks for a configuration (their appends are inline; QByteArray's were a
// tenth of building one) and straight into the caller's QByteArray for a large text.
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
void writeValue(const Json& value, Out& out, const Insertions& insertions);

// Members in key order, as (key, value) pairs of an items() range or of pointers.
template <typename Members, typename Out>
void writeMembers(const Members& members, Out& out, const Insertions& insertions)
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
            writeValue(member.value(), out, insertions);
        } else {
            writeString(*member.first, out);
            out.push_back(':');
            writeValue(*member.second, out, insertions);
        }
    }
    out.push_back('}');
}

// The insertion into `array`, or null.
template <typename Json>
const Insertion* insertionInto(const Json& array, const Insertions& insertions)
{
    if constexpr (std::is_same_v<Json, nlohmann::json>) {
        for (const Insertion& insertion : insertions) {
            if (insertion.array == &array) {
                return &insertion;
            }
        }
    }
    return nullptr;
}

template <typename Json, typename Out>
void writeArray(const Json& value, Out& out, const Insertions& insertions)
{
    out.push_back('[');
    bool first = true;
    const auto element = [&](const Json& item) {
        if (!first) {
            out.push_back(',');
        }
        first = false;
        writeValue(item, out, insertions);
    };
    const Insertion* insertion = insertionInto(value, insertions);
    std::function<void(const nlohmann::json&)> inserted;
    if constexpr (std::is_same_v<Json, nlohmann::json>) {
        if (insertion) {
            inserted = element;
        }
    }
    std::size_t index = 0;
    for (const auto& item : value) {
        if (insertion && insertion->position == index) {
            insertion->elements(inserted);
        }
        element(item);
        ++index;
    }
    if (insertion && insertion->position >= index) {
        insertion->elements(inserted);
    }
    out.push_back(']');
}

template <typename Json, typename Out>
void writeValue(const Json& value, Out& out, const Insertions& insertions)
{
    switch (value.type()) {
    case nlohmann::json::value_t::object:
        if constexpr (std::is_same_v<Json, nlohmann::json>) {
            // Its members are kept in a map ordered by the same byte comparison.
            writeMembers(value.items(), out, insertions);
        } else {
            std::vector<std::pair<const std::string*, const Json*>> members;
            members.reserve(value.size());
            for (auto it = value.begin(); it != value.end(); ++it) {
                members.emplace_back(&it.key(), &it.value());
            }
            std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
            writeMembers(members, out, insertions);
        }
        break;
    case nlohmann::json::value_t::array:
        writeArray(value, out, insertions);
        break;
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

QByteArray write(const nlohmann::json& value) { return write(value, {}); }

QByteArray write(const nlohmann::json& value, const Insertions& insertions)
{
    BlockText out;
    writeValue(value, out, insertions);
    return out.take();
}

QByteArray write(const nlohmann::ordered_json& value)
{
    BlockText out;
    writeValue(value, out, {});
    return out.take();
}

void append(const nlohmann::json& value, QByteArray& out) { writeValue(value, out, {}); }

QString writeText(const nlohmann::json& value) { return QString::fromUtf8(write(value)); }

} // namespace kelvra::CanonicalJson
