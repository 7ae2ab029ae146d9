#pragma once
// The product's colour tokens. Every product screen and component takes its colours from
// here by name; a token is an opaque sRGB colour built once, on first use.

#include <QColor>

namespace kelvra {

class KelvraColors {
public:
    KelvraColors() = delete;

    static const QColor& background();
    static const QColor& surface();
    static const QColor& surfaceRaised();
    static const QColor& backgroundAlt();
    static const QColor& surfaceAlt();
    static const QColor& accentAlt();
    static const QColor& accent();
    static const QColor& accentDark();
    static const QColor& textPrimary();
    static const QColor& textSecondary();
    static const QColor& textTertiary();
    static const QColor& textMuted();
    static const QColor& highlight();
    static const QColor& error();
    static const QColor& idle();
    static const QColor& connectDeep();
    static const QColor& connectMid();
    static const QColor& connectLight();
    static const QColor& connect();
    static const QColor& disconnectDeep();
    static const QColor& disconnectMid();
    static const QColor& disconnect();
    static const QColor& idleDeep();
    static const QColor& idleMid();
    static const QColor& success();
    static const QColor& warning();
    static const QColor& caution();
    static const QColor& danger();
    static const QColor& info();
    static const QColor& signalInactive();
    static const QColor& accentAlt2();
    static const QColor& accentAlt3();
    static const QColor& panel();
    static const QColor& textPrimaryAlt();
    static const QColor& surfaceDim();

    // A colour of the painted effects, from components between 0 and 1.
    static QColor rgba(qreal red, qreal green, qreal blue, qreal alpha);
    // The colour with its alpha multiplied by `factor`, and with its alpha set to `alpha`.
    static QColor scaledAlpha(QColor color, qreal factor);
    static QColor withAlpha(QColor color, qreal alpha);
};

} // namespace kelvra
