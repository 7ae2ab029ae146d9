/*
 * Builds the text styles on demand and hands them out by reference. Each accessor with settings of
 * its own holds a function-local static, made on the first call through manrope, or directly from
 * KelvraFont in the case of mono, and returned unchanged afterwards. The remaining accessors
 * forward to another accessor and so share its object. Nothing here depends on the order in which
 * the accessors are called.
 */
#include "ApplicationLibrary/foundation/KelvraTypography.h"

#include "ApplicationLibrary/foundation/KelvraFont.h"

namespace kelvra {

namespace {

// Fixes the Default design, so an accessor states only weight, size and, where figures change in
// place, the digit flag. Left out, the flag is false and digits keep the widths the font gives
// them.
KelvraTextStyle manrope(KelvraFont::Weight weight, qreal size, bool monospacedDigits = false)
{
    return KelvraTextStyle(KelvraFont::font(KelvraFont::Design::Default, size, weight), monospacedDigits);
}

} // namespace

const KelvraTextStyle& KelvraTypography::title()
{
    // The static is initialised by whichever call comes first, even if several threads arrive
    // together, and the reference stays valid until the program's statics are destroyed. Whatever
    // KelvraFont::font returns at that moment is kept, so a later change there does not reach this
    // style.
    static const KelvraTextStyle style = manrope(KelvraFont::Weight::Semibold, 22);
    return style;
}

const KelvraTextStyle& KelvraTypography::sectionTitle()
{
    static const KelvraTextStyle style = manrope(KelvraFont::Weight::Medium, 18);
    return style;
}

const KelvraTextStyle& KelvraTypography::caption()
{
    static const KelvraTextStyle style = manrope(KelvraFont::Weight::Regular, 13);
    return style;
}

// Forwarding keeps the names tied together: a change to caption changes this one and footnote too.
// To let one differ, give it a static of its own.
const KelvraTextStyle& KelvraTypography::captionAlt() { return caption(); }

const KelvraTextStyle& KelvraTypography::footnote() { return caption(); }

const KelvraTextStyle& KelvraTypography::body()
{
    static const KelvraTextStyle style = manrope(KelvraFont::Weight::Regular, 14);
    return style;
}

const KelvraTextStyle& KelvraTypography::bodyStrong()
{
    static const KelvraTextStyle style = manrope(KelvraFont::Weight::Medium, 14);
    return style;
}

const KelvraTextStyle& KelvraTypography::bodyLarge()
{
    static const KelvraTextStyle style = manrope(KelvraFont::Weight::Regular, 15);
    return style;
}

const KelvraTextStyle& KelvraTypography::bodyLargeStrong()
{
    static const KelvraTextStyle style = manrope(KelvraFont::Weight::Medium, 15);
    return style;
}

const KelvraTextStyle& KelvraTypography::button()
{
    // Equal in value to bodyLargeStrong (Medium, 15) but a separate object, so either can change
    // without the other.
    static const KelvraTextStyle style = manrope(KelvraFont::Weight::Medium, 15);
    return style;
}

const KelvraTextStyle& KelvraTypography::bodyXLarge()
{
    static const KelvraTextStyle style = manrope(KelvraFont::Weight::Regular, 16);
    return style;
}

const KelvraTextStyle& KelvraTypography::rowTitle()
{
    static const KelvraTextStyle style = manrope(KelvraFont::Weight::Medium, 16);
    return style;
}

const KelvraTextStyle& KelvraTypography::rowTitleLarge()
{
    static const KelvraTextStyle style = manrope(KelvraFont::Weight::Medium, 17);
    return style;
}

const KelvraTextStyle& KelvraTypography::subtitle()
{
    // Has the same weight and size as sectionTitle, yet is stored apart; comparing addresses tells
    // the two apart, comparing with == does not.
    static const KelvraTextStyle style = manrope(KelvraFont::Weight::Medium, 18);
    return style;
}

const KelvraTextStyle& KelvraTypography::display()
{
    static const KelvraTextStyle style = manrope(KelvraFont::Weight::Medium, 28);
    return style;
}

const KelvraTextStyle& KelvraTypography::rowTitleAlt()
{
    // Equal to rowTitle today, but unlike captionAlt it does not forward, so an edit to rowTitle
    // has to be repeated here if both should match.
    static const KelvraTextStyle style = manrope(KelvraFont::Weight::Medium, 16);
    return style;
}

const KelvraTextStyle& KelvraTypography::homeCaption()
{
    // The home styles all use the Light weight and differ in size and digit flag only.
    static const KelvraTextStyle style = manrope(KelvraFont::Weight::Light, 13);
    return style;
}

const KelvraTextStyle& KelvraTypography::homeDisplay()
{
    static const KelvraTextStyle style = manrope(KelvraFont::Weight::Light, 28);
    return style;
}

const KelvraTextStyle& KelvraTypography::homeHeadline()
{
    static const KelvraTextStyle style = manrope(KelvraFont::Weight::Light, 17);
    return style;
}

const KelvraTextStyle& KelvraTypography::homeTitle()
{
    static const KelvraTextStyle style = manrope(KelvraFont::Weight::Light, 18);
    return style;
}

const KelvraTextStyle& KelvraTypography::homeLabel()
{
    static const KelvraTextStyle style = manrope(KelvraFont::Weight::Light, 13);
    return style;
}

const KelvraTextStyle& KelvraTypography::homeBody()
{
    static const KelvraTextStyle style = manrope(KelvraFont::Weight::Light, 16);
    return style;
}

const KelvraTextStyle& KelvraTypography::homeMicro()
{
    static const KelvraTextStyle style = manrope(KelvraFont::Weight::Light, 11);
    return style;
}

const KelvraTextStyle& KelvraTypography::homeValue()
{
    // The true turns on equal digit cells: a figure going from 111 to 888 keeps its width, so text
    // beside it stays put. Measure and draw through the style, since the bare font knows nothing
    // of the flag.
    static const KelvraTextStyle style = manrope(KelvraFont::Weight::Light, 15, true);
    return style;
}

const KelvraTextStyle& KelvraTypography::homeValueSmall()
{
    static const KelvraTextStyle style = manrope(KelvraFont::Weight::Light, 13, true);
    return style;
}

const KelvraTextStyle& KelvraTypography::dialogTitle() { return title(); }

const KelvraTextStyle& KelvraTypography::micro()
{
    static const KelvraTextStyle style = manrope(KelvraFont::Weight::Regular, 11);
    return style;
}

const KelvraTextStyle& KelvraTypography::valueStrong()
{
    // Same font settings as button and bodyLargeStrong; only the digit flag differs, which is
    // enough to make the styles compare unequal.
    static const KelvraTextStyle style = manrope(KelvraFont::Weight::Medium, 15, true);
    return style;
}

const KelvraTextStyle& KelvraTypography::valueSmallStrong()
{
    static const KelvraTextStyle style = manrope(KelvraFont::Weight::Medium, 13, true);
    return style;
}

const KelvraTextStyle& KelvraTypography::latency()
{
    static const KelvraTextStyle style = manrope(KelvraFont::Weight::Medium, 12, true);
    return style;
}

const KelvraTextStyle& KelvraTypography::small()
{
    static const KelvraTextStyle style = manrope(KelvraFont::Weight::Regular, 12);
    return style;
}

const KelvraTextStyle& KelvraTypography::icon()
{
    static const KelvraTextStyle style = manrope(KelvraFont::Weight::Regular, 18);
    return style;
}

const KelvraTextStyle& KelvraTypography::displayAlt() { return display(); }

const KelvraTextStyle& KelvraTypography::mono()
{
    // Goes past manrope because that helper always asks for the Default design. The digit flag
    // stays false here; the fixed width is left to the font of the Monospaced design.
    static const KelvraTextStyle style = KelvraTextStyle(KelvraFont::font(KelvraFont::Design::Monospaced, 11, KelvraFont::Weight::Regular));
    return style;
}

const KelvraTextStyle& KelvraTypography::headline()
{
    static const KelvraTextStyle style = manrope(KelvraFont::Weight::Medium, 22);
    return style;
}

const KelvraTextStyle& KelvraTypography::latencyAlt() { return latency(); }

} // namespace kelvra
