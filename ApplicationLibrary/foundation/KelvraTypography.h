/*
 * Declares one static accessor for each text style, so callers pick a style by name and never
 * repeat a weight or size. Every accessor returns a const reference to an object that lives as
 * long as the program's statics, which callers may keep but must not delete.
 */
#pragma once
// The product's named text styles, built with KelvraFont once, on first use. A second name
// for a style (dialogTitle for title) is the very same style object.

#include "ApplicationLibrary/foundation/KelvraTextStyle.h"

namespace kelvra {

class KelvraTypography {
public:
    // There is nothing to instantiate: the styles live inside the accessors, not in members.
    KelvraTypography() = delete;

    static const KelvraTextStyle& title();
    static const KelvraTextStyle& sectionTitle();
    static const KelvraTextStyle& caption();
    // Returns the caption object itself, as footnote does; in the same way displayAlt is display
    // and latencyAlt is latency.
    static const KelvraTextStyle& captionAlt();
    static const KelvraTextStyle& footnote();
    static const KelvraTextStyle& body();
    static const KelvraTextStyle& bodyStrong();
    static const KelvraTextStyle& bodyLarge();
    static const KelvraTextStyle& bodyLargeStrong();
    static const KelvraTextStyle& button();
    static const KelvraTextStyle& bodyXLarge();
    static const KelvraTextStyle& rowTitle();
    static const KelvraTextStyle& rowTitleLarge();
    static const KelvraTextStyle& subtitle();
    static const KelvraTextStyle& display();
    // Despite the similar suffix, this is an object of its own that merely equals rowTitle.
    static const KelvraTextStyle& rowTitleAlt();
    static const KelvraTextStyle& homeCaption();
    static const KelvraTextStyle& homeDisplay();
    static const KelvraTextStyle& homeHeadline();
    static const KelvraTextStyle& homeTitle();
    static const KelvraTextStyle& homeLabel();
    static const KelvraTextStyle& homeBody();
    static const KelvraTextStyle& homeMicro();
    static const KelvraTextStyle& homeValue();
    static const KelvraTextStyle& homeValueSmall();
    static const KelvraTextStyle& dialogTitle();
    static const KelvraTextStyle& micro();
    static const KelvraTextStyle& valueStrong();
    static const KelvraTextStyle& valueSmallStrong();
    static const KelvraTextStyle& latency();
    static const KelvraTextStyle& small();
    static const KelvraTextStyle& icon();
    static const KelvraTextStyle& displayAlt();
    static const KelvraTextStyle& mono();
    static const KelvraTextStyle& headline();
    static const KelvraTextStyle& latencyAlt();
};

} // namespace kelvra
