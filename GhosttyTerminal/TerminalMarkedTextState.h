#pragma once
// The text an input method is composing: never empty when present, with its selected range
// in UTF-16 code units.

#include <QString>

#include <optional>

namespace kelvra {

struct TerminalTextRange {
    qsizetype location = 0;
    qsizetype length = 0;
    friend bool operator==(const TerminalTextRange&, const TerminalTextRange&) = default;
};

struct TerminalMarkedTextState {
    std::optional<QString> text;
    TerminalTextRange selectedRange;

    bool hasMarkedText() const { return text.has_value(); }

    // An empty text is stored as none; the range is clamped into the text.
    void update(const QString& newText, TerminalTextRange range)
    {
        text = newText.isEmpty() ? std::nullopt : std::optional(newText);
        const qsizetype n = text ? text->size() : 0;
        const qsizetype start = std::clamp<qsizetype>(range.location, 0, n);
        const qsizetype end = std::clamp<qsizetype>(range.location + range.length, start, n);
        selectedRange = { start, end - start };
    }

    // The UTF-16 range of the text; none when it does not lie inside it.
    std::optional<QString> substring(TerminalTextRange range) const
    {
        if (!text) {
            return range.length == 0 ? std::optional(QString()) : std::nullopt;
        }
        if (range.location < 0 || range.length < 0 || range.location + range.length > text->size()) {
            return std::nullopt;
        }
        return text->sliced(range.location, range.length);
    }

    friend bool operator==(const TerminalMarkedTextState&, const TerminalMarkedTextState&) = default;
};

} // namespace kelvra
