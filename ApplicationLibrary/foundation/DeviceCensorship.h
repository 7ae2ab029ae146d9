#pragma once
// Whether this system draws flag emoji in colour: some show them as plain letters or not at
// all, and the settings then offer no flag. Also the two small value bindings the settings
// forms use. Stateless; the flag test draws off-screen and may run on any thread.

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

namespace kelvra::DeviceCensorship {

// True when the test flag is drawn without colour (every pixel grey, black, white or
// transparent); false when a pixel has colour or no picture could be made.
bool isFlagSuppressed();
// The test itself, on a picture: true when no pixel's red, green and blue differ.
bool isGreyOnly(const QImage& picture);

// A two-way value of one type, as a form field edits it.
template <typename T>
struct ValueBinding {
    std::function<T()> get;
    std::function<void(const T&)> set;
};

// An optional source read with a default; writing always stores a present value.
template <typename T>
ValueBinding<T> optionalValueBinding(ValueBinding<std::optional<T>> source, T defaultValue)
{
    return { [source, defaultValue] { return source.get().value_or(defaultValue); },
        [source](const T& value) { source.set(std::optional<T>(value)); } };
}

// A 32-bit integer edited as decimal text. 0 reads as the default; text that is not an
// optionally signed decimal 32-bit number, or reads as 0, stores the default.
ValueBinding<QString> int32TextBinding(ValueBinding<qint32> source, qint32 defaultValue);
// The number of `text` by that rule, none when it has not that form or range.
std::optional<qint32> parseInt32(const QString& text);

} // namespace kelvra::DeviceCensorship
