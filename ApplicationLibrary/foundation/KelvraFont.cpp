/*
 * Turns a design, size and weight into a QFont. Requests that build a font go through font(),
 * which first makes sure the faces are registered and then picks either the system's fixed font or
 * Manrope. Two weight tables serve the two branches: faceFor() folds the nine weights onto seven
 * faces, while systemWeight() keeps all nine apart.
 */
#include "ApplicationLibrary/foundation/KelvraFont.h"

#include "ApplicationLibrary/foundation/KelvraFontRegistration.h"

#include <QFontDatabase>

namespace kelvra {

namespace {

// font() uses the weight and faceName() the name. These hyphenated names differ from the file
// names used for registration, such as "ManropeMedium", so the two are not interchangeable.
struct Face {
    const char* postScriptName;
    QFont::Weight weight;
};

Face faceFor(KelvraFont::Weight weight)
{
    using W = KelvraFont::Weight;
    switch (weight) {
    // The lightest two weights share one face, as do Heavy and Black at the other end.
    case W::UltraLight:
    case W::Thin:
        return {"Manrope-ExtraLight", QFont::ExtraLight};
    case W::Light:
        return {"Manrope-Light", QFont::Light};
    case W::Medium:
        return {"Manrope-Medium", QFont::Medium};
    case W::Semibold:
        return {"Manrope-SemiBold", QFont::DemiBold};
    case W::Bold:
        return {"Manrope-Bold", QFont::Bold};
    case W::Heavy:
    case W::Black:
        return {"Manrope-ExtraBold", QFont::ExtraBold};
    case W::Regular:
        break;
    }
    return {"Manrope-Regular", QFont::Normal};
}

// Qt's Thin is lighter than its ExtraLight, so here UltraLight comes out heavier than Thin
// although the enum lists it first.
QFont::Weight systemWeight(KelvraFont::Weight weight)
{
    using W = KelvraFont::Weight;
    switch (weight) {
    case W::UltraLight: return QFont::ExtraLight;
    case W::Thin: return QFont::Thin;
    case W::Light: return QFont::Light;
    case W::Regular: return QFont::Normal;
    case W::Medium: return QFont::Medium;
    case W::Semibold: return QFont::DemiBold;
    case W::Bold: return QFont::Bold;
    case W::Heavy: return QFont::ExtraBold;
    case W::Black: return QFont::Black;
    }
    return QFont::Normal;
}

} // namespace

QFont KelvraFont::font(Design design, qreal size, Weight weight)
{
    KelvraFontRegistration::ensureRegistered();
    // QFont accepts only pixel sizes above zero, in whole numbers here: 14.5 becomes 15, and 0.3
    // is raised to 1.
    const int pixelSize = qMax(1, qRound(size));
    if (design == Design::Monospaced) {
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(pixelSize);
        mono.setWeight(systemWeight(weight));
        return mono;
    }
    QFont manrope(family());
    manrope.setPixelSize(pixelSize);
    manrope.setWeight(faceFor(weight).weight);
    manrope.setStyleHint(QFont::SansSerif);
    return manrope;
}

QFont KelvraFont::emoji(qreal size)
{
    QFont font = regular(size);
    // Replaces the family list but keeps the size and weight from regular(). The order counts:
    // Manrope is tried first for each character, and the emoji face serves what it lacks.
    font.setFamilies({ family(), emojiFamily });
    return font;
}

QFont KelvraFont::regular(qreal size) { return font(Design::Default, size, Weight::Regular); }
QFont KelvraFont::medium(qreal size) { return font(Design::Default, size, Weight::Medium); }
QFont KelvraFont::semibold(qreal size) { return font(Design::Default, size, Weight::Semibold); }
QFont KelvraFont::light(qreal size) { return font(Design::Default, size, Weight::Light); }

// Looks the name up without registering anything, so it does not show that the face is available.
QString KelvraFont::faceName(Weight weight)
{
    return QString::fromLatin1(faceFor(weight).postScriptName);
}

QString KelvraFont::family()
{
    return QStringLiteral("Manrope");
}

} // namespace kelvra
