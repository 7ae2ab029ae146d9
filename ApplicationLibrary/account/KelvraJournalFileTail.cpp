#include "ApplicationLibrary/account/KelvraJournalFileTail.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace kelvra::KelvraJournalFileTail {
namespace {

// Enough for the journal's usual lines in one read.
constexpr qint64 kFirstWindow = 64 * 1024;

// Takes a JSON array of strings and nothing else, entry by entry, without building a
// document; where the text stops being one, the parse ends there (`errorAt`).
class StringArray : public nlohmann::json_sax<nlohmann::json> {
public:
    QStringList lines;
    std::size_t errorAt = 0;

    bool null() override { return false; }
    bool boolean(bool) override { return false; }
    bool number_integer(number_integer_t) override { return false; }
    bool number_unsigned(number_unsigned_t) override { return false; }
    bool number_float(number_float_t, const string_t&) override { return false; }
    bool string(string_t& value) override
    {
        lines.append(QString::fromStdString(value));
        return m_depth == 1;
    }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return false; }
    bool key(string_t&) override { return false; }
    bool end_object() override { return false; }
    bool start_array(std::size_t) override { return ++m_depth == 1; }
    bool end_array() override { return --m_depth == 0; }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override
    {
        errorAt = position;
        return false;
    }

private:
    int m_depth = 0;
};

// `failure`: where the parse stopped and how many entries it took before that.
struct Failure {
    std::size_t at = 0;
    qsizetype entries = 0;
};

std::optional<QStringList> decodedArray(const char* begin, const char* end, Failure* failure = nullptr)
{
    StringArray array;
    const bool parsed = nlohmann::json::sax_parse(begin, end, &array);
    if (failure) {
        *failure = { array.errorAt, array.lines.size() };
    }
    return parsed ? std::optional(std::move(array.lines)) : std::nullopt;
}

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The entries of a window cut out of the end of an array. A quote right after a comma (white
// space aside) is never escaped, so it opens an entry or closes one that ends with a comma;
// the first such quote from which the rest parses as the array's remainder is an entry's
// start. A wrong start fails within its first two entries (it takes a gap between two
// entries for one); a start that took more fails where the window stops being an array,
// and so would every start before that point, so the search goes on behind it: each part
// of the window is parsed about once.
std::optional<QStringList> decodedTail(QByteArray window)
{
    if (!window.trimmed().endsWith(']')) {
        return std::nullopt;
    }
    qsizetype from = 0;
    for (qsizetype at = window.indexOf('"'); at >= 0; at = window.indexOf('"', std::max(at + 1, from))) {
        qsizetype comma = at - 1;
        while (comma >= 0 && isSpace(window[comma])) {
            --comma;
        }
        if (comma < 0 || window[comma] != ',') {
            continue;
        }
        // The comma stands in for the array's opening bracket while this start is tried.
        window[comma] = '[';
        Failure failure;
        std::optional<QStringList> lines = decodedArray(window.constBegin() + comma, window.constEnd(), &failure);
        window[comma] = ',';
        if (lines) {
            return lines;
        }
        if (failure.entries >= 2) {
            from = comma + qsizetype(failure.at);
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<Tail> read(const QString& path, qsizetype lines, qint64 byteLimit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Tail {};
    }
    const qint64 size = file.size();
    Tail tail;
    QByteArray window;
    for (qint64 wanted = std::min(size, kFirstWindow);; wanted = std::min({ size, byteLimit, wanted * 4 })) {
        // Only what the last window did not hold is read, and put in front of it.
        const qint64 start = size - wanted;
        if (!file.seek(start)) {
            return std::nullopt;
        }
        QByteArray front = file.read(wanted - window.size());
        tail.bytesRead += front.size();
        window.prepend(front);
        const bool whole = start == 0;
        if (whole && window.trimmed().isEmpty()) {
            return tail;
        }
        std::optional<QStringList> decoded = whole ? decodedArray(window.constBegin(), window.constEnd()) : decodedTail(window);
        const bool last = whole || wanted >= byteLimit;
        if (decoded && (decoded->size() >= lines || last)) {
            tail.lines = decoded->mid(std::max<qsizetype>(0, decoded->size() - lines));
            return tail;
        }
        if (last) {
            return std::nullopt;
        }
    }
}

} // namespace kelvra::KelvraJournalFileTail
