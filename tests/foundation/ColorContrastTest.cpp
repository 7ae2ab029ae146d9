// The colour moved until it reads against a background: as drawn and written in eight bits a
// channel, it still reaches the ratio asked for.

#include "ApplicationLibrary/foundation/ColorContrast.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"

#include <gtest/gtest.h>

namespace kelvra {
namespace {

TEST(ColorContrastTest, AnAdjustedColourReachesItsRatioAsDrawn)
{
    struct Case {
        QColor color;
        QColor background;
        double ratio;
    };
    const QList<Case> cases {
        { KelvraColors::info(), KelvraColors::textPrimary(), ColorContrast::textRatio },
        { KelvraColors::success(), KelvraColors::textPrimary(), ColorContrast::textRatio },
        { KelvraColors::success(), QColor(Qt::white), ColorContrast::textRatio },
        { KelvraColors::caution(), QColor(0xef, 0xef, 0xef), ColorContrast::textRatio },
        { KelvraColors::accent(), QColor(Qt::white), 3.0 },
        { KelvraColors::idle(), KelvraColors::background(), ColorContrast::textRatio },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.color.name().toStdString() + " on " + entry.background.name().toStdString());
        const QColor adjusted = ColorContrast::adjustedForContrast(entry.color, entry.background, entry.ratio);
        EXPECT_GE(ColorContrast::ratio(QColor(adjusted.name()), entry.background), entry.ratio);
    }
}

} // namespace
} // namespace kelvra
