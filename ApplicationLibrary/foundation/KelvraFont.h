#pragma once
// The font factory of the product: Manrope in seven static faces for every design but the
// monospaced one, which is the system's fixed font. Sizes are logical pixels. The first
// call registers the family once for the process.

#include <QFont>
#include <QString>

namespace kelvra {

class KelvraFont {
public:
    enum class Design { Default, Serif, Rounded, Monospaced };
    enum class Weight { UltraLight, Thin, Light, Regular, Medium, Semibold, Bold, Heavy, Black };

    KelvraFont() = delete;

    // Serif and rounded requests get Manrope like the default design.
    static QFont font(Design design, qreal size, Weight weight);

    // Manrope at `size`, then the desktop's colour emoji face for what Manrope lacks (flags):
    // named, the face is used at once instead of after a search through every fallback
    // font of the desktop, which took the home's first frame tens of milliseconds.
    static QFont emoji(qreal size);

    static QFont regular(qreal size);
    static QFont medium(qreal size);
    static QFont semibold(qreal size);
    static QFont light(qreal size);

    // The PostScript name of the Manrope face that serves `weight` ("Manrope-Medium").
    static QString faceName(Weight weight);

    // The family every Manrope face registers under.
    static QString family();
    // The colour emoji family of the desktop (fonts-noto-color-emoji).
    static inline const QString emojiFamily = QStringLiteral("Noto Color Emoji");
};

} // namespace kelvra
