// A terminal colour theme definition with any texts in it: telling dark from light never
// fails, its configuration has one line per colour present, and two definitions that
// compare equal (texts in another Unicode normal form) hash equal.

#include "GhosttyTheme/GhosttyThemeDefinition.h"
#include "fuzz/FuzzSupport.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace kelvra;

namespace {

QString textFrom(FuzzedDataProvider& input) { return QString::fromStdString(input.ConsumeRandomLengthString(24)); }

// One bool is spent on presence before the text, so an absent colour stays distinct from one that
// is present but empty.
std::optional<QString> optionalFrom(FuzzedDataProvider& input)
{
    return input.ConsumeBool() ? std::optional(textFrom(input)) : std::nullopt;
}

std::optional<QString> normalized(const std::optional<QString>& text, QString::NormalizationForm form)
{
    return text ? std::optional(text->normalized(form)) : std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    GhosttyThemeDefinition theme;
    theme.name = textFrom(input);
    theme.background = textFrom(input);
    theme.foreground = textFrom(input);
    theme.cursorColor = optionalFrom(input);
    theme.cursorText = optionalFrom(input);
    theme.selectionBackground = optionalFrom(input);
    theme.selectionForeground = optionalFrom(input);
    const int entries = input.ConsumeIntegralInRange(0, 20);
    for (int i = 0; i < entries; ++i) {
        // The index can be any 64-bit number, negative ones too, and a repeated index replaces the
        // earlier entry, so the palette may end up smaller than entries.
        const qint64 index = input.ConsumeIntegral<qint64>();
        theme.palette.insert(index, textFrom(input));
    }
    const auto form = input.ConsumeBool() ? QString::NormalizationForm_D : QString::NormalizationForm_C;

    theme.isDark();
    // Background and foreground are plain texts and count even when empty, which is the 2 below.
    // With cursorColor and cursorText set and three palette entries, 2 + 2 + 3 gives 7 commands.
    const qsizetype optionals = qsizetype(theme.cursorColor.has_value()) + theme.cursorText.has_value()
        + theme.selectionBackground.has_value() + theme.selectionForeground.has_value();
    KELVRA_FUZZ_REQUIRE(theme.configCommands().commands.size() == 2 + optionals + theme.palette.size(), theme.name);
    KELVRA_FUZZ_REQUIRE(theme.terminalTheme().dark == theme.configCommands(), theme.name);

    // The copy has each text rewritten in the chosen form, so the two differ at most in how
    // characters are composed: form D turns the single code point U+00E9 into an e and a combining
    // accent.
    GhosttyThemeDefinition other = theme;
    other.name = theme.name.normalized(form);
    other.background = theme.background.normalized(form);
    other.foreground = theme.foreground.normalized(form);
    other.cursorColor = normalized(theme.cursorColor, form);
    other.cursorText = normalized(theme.cursorText, form);
    other.selectionBackground = normalized(theme.selectionBackground, form);
    other.selectionForeground = normalized(theme.selectionForeground, form);
    for (auto entry = other.palette.begin(); entry != other.palette.end(); ++entry) {
        entry.value() = entry.value().normalized(form);
    }
    KELVRA_FUZZ_REQUIRE(theme == theme && qHash(theme, 7) == qHash(GhosttyThemeDefinition(theme), 7), fuzz::shown(theme.name));
    // Equality is not demanded here, only that the hash follows it. Both calls pass the seed 7, as
    // hashes under different seeds are not comparable.
    if (theme == other) {
        KELVRA_FUZZ_REQUIRE(qHash(theme, 7) == qHash(other, 7), fuzz::shown(theme.name));
    }
    return 0;
}
