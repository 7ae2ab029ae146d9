// The terminal kit's reader of a configuration file. Two forms, chosen by the first byte:
//  - any text is read into settings and diagnostics, never failing;
//  - typed commands with values in their documented ranges, rendered the way the
//    generated configuration file is, read back with no diagnostic and with the values
//    written (numbers as precise as the file writes them).

#include "GhosttyTerminal/TerminalConfiguration.h"
#include "GhosttyTerminal/TerminalKitSettings.h"
#include "fuzz/FuzzSupport.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cmath>

using namespace kelvra;

namespace {

// The mask drops the top byte, so 0x12345678 becomes the colour 0x345678; hex() writes six digits,
// and an alpha value could not return from them.
QColor colorFrom(FuzzedDataProvider& input) { return QColor(QRgb(input.ConsumeIntegral<quint32>() & 0xFFFFFF)); }

// QColor::name() yields a form like #1a2b3c; its first character is cut so that the caller decides
// whether it is written.
QString hex(const QColor& color, bool hash) { return (hash ? QStringLiteral("#") : QString()) + color.name().mid(1); }

// Allows half a unit of the last digit written, the most that rounding can shift a value: with
// digits 2 the limit is 0.005, so 12.346 may read back as 12.35. The extra 1e-9 absorbs binary
// floating-point error at the halfway point.
void requireNear(double written, double read, int digits, const QString& what, const QString& file)
{
    KELVRA_FUZZ_REQUIRE(std::abs(written - read) <= 0.5 * std::pow(10.0, -digits) + 1e-9,
        QStringLiteral("%1 written %2, read %3\n%4").arg(what).arg(written).arg(read).arg(fuzz::shown(file)));
}

// The order of the Consume calls decides which input bytes become which value, so moving one
// changes what a saved input means. An exhausted provider still returns values within the ranges
// asked for, so short inputs run the whole check.
void typed(FuzzedDataProvider& input)
{
    TerminalConfiguration::Builder builder;
    const float fontSize = float(input.ConsumeFloatingPointInRange<double>(1, 255.99));
    const double cursorOpacity = input.ConsumeProbability<double>();
    const double backgroundOpacity = input.ConsumeProbability<double>();
    const double contrast = input.ConsumeFloatingPointInRange<double>(1, 21);
    const int paddingX = input.ConsumeIntegralInRange(0, 1000);
    const int paddingY = input.ConsumeIntegralInRange(0, 1000);
    const auto style = std::array { TerminalCursorStyle::block, TerminalCursorStyle::bar, TerminalCursorStyle::underline }[input.ConsumeIntegralInRange(0, 2)];
    const bool blink = input.ConsumeBool();
    const QColor background = colorFrom(input);
    const QColor foreground = colorFrom(input);
    const QColor cursor = colorFrom(input);
    const int paletteIndex = input.ConsumeIntegralInRange(0, 255);
    const QColor paletteColor = colorFrom(input);
    const bool hash = input.ConsumeBool();
    // A line break inside the name would split its line in the file, and the remainder would be
    // read as a line of its own.
    builder.fontFamily(QString::fromStdString(input.ConsumeRandomLengthString(40)).remove(QLatin1Char('\n')).remove(QLatin1Char('\r')));
    builder.fontSize(fontSize);
    builder.fontThicken(input.ConsumeBool());
    builder.fontThickenStrength(input.ConsumeIntegralInRange(0, 255));
    builder.cursorStyle(style);
    builder.cursorStyleBlink(blink);
    builder.cursorColor(hex(cursor, hash));
    builder.cursorOpacity(cursorOpacity);
    builder.background(hex(background, hash));
    // The foreground takes the opposite form to the background, so a single input covers colours
    // both with and without the leading #.
    builder.foreground(hex(foreground, !hash));
    builder.palette(paletteIndex, hex(paletteColor, true));
    builder.minimumContrast(contrast);
    builder.backgroundOpacity(backgroundOpacity);
    builder.backgroundBlur(input.ConsumeIntegralInRange(0, 1000));
    builder.windowPaddingX(paddingX);
    builder.windowPaddingY(paddingY);

    const QString file = renderConfigContents(QString(), TerminalConfiguration { builder.commands }, TerminalConfiguration());
    const TerminalKitSettings::ReadResult read = TerminalKitSettings::read(file);
    KELVRA_FUZZ_REQUIRE(read.diagnostics.isEmpty(), read.diagnostics.join(QLatin1Char('\n')) + QLatin1Char('\n') + fuzz::shown(file));
    const TerminalKitSettings& settings = read.settings;
    requireNear(fontSize, settings.fontSize, 2, QStringLiteral("font size"), file);
    requireNear(cursorOpacity, settings.cursorOpacity, 3, QStringLiteral("cursor opacity"), file);
    requireNear(backgroundOpacity, settings.backgroundOpacity, 3, QStringLiteral("background opacity"), file);
    requireNear(contrast, settings.minimumContrast, 2, QStringLiteral("minimum contrast"), file);
    KELVRA_FUZZ_REQUIRE(settings.paddingX == paddingX && settings.paddingY == paddingY && settings.cursorStyle == style
            && settings.cursorBlink == blink && settings.background == background && settings.foreground == foreground
            && settings.cursorColor == cursor && settings.palette[size_t(paletteIndex)] == paletteColor,
        fuzz::shown(file));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    // The lowest bit of the first byte picks the form: a 4 reads the rest as free text, where
    // returning at all is the check, and a 5 feeds typed values.
    if (data[0] % 2 == 0) {
        TerminalKitSettings::read(fuzz::text(data + 1, size - 1));
    } else {
        FuzzedDataProvider input(data + 1, size - 1);
        typed(input);
    }
    return 0;
}
