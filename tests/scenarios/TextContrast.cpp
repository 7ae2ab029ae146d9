#include "tests/scenarios/TextContrast.h"

#include "ApplicationLibrary/foundation/ColorContrast.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"

#include <QAbstractButton>
#include <QFont>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <algorithm>

namespace kelvra::test {
namespace {

// What a partly transparent colour looks like over `background`.
QColor over(const QColor& color, const QColor& background)
{
    const double alpha = color.alphaF();
    return QColor::fromRgbF(float(color.redF() * alpha + background.redF() * (1 - alpha)),
        float(color.greenF() * alpha + background.greenF() * (1 - alpha)), float(color.blueF() * alpha + background.blueF() * (1 - alpha)));
}

// The middle colour, by luminance, of the pixels on the edge of `area`.
QColor backgroundAround(const QImage& image, const QRect& area)
{
    QList<QColor> ring;
    const QRect inside = area.intersected(image.rect());
    for (int x = inside.left(); x <= inside.right(); ++x) {
        ring.append(image.pixelColor(x, inside.top()));
        ring.append(image.pixelColor(x, inside.bottom()));
    }
    for (int y = inside.top() + 1; y < inside.bottom(); ++y) {
        ring.append(image.pixelColor(inside.left(), y));
        ring.append(image.pixelColor(inside.right(), y));
    }
    if (ring.isEmpty()) {
        return {};
    }
    std::sort(ring.begin(), ring.end(),
        [](const QColor& a, const QColor& b) { return ColorContrast::relativeLuminance(a) < ColorContrast::relativeLuminance(b); });
    return ring.at(ring.size() / 2);
}

struct Drawn {
    QString text;
    QList<QColor> colors;
    QFont font;
};

// The text a widget draws and its colours; none for widgets that draw no text of their own.
std::optional<Drawn> drawnText(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const KelvraTextLabel*>(widget)) {
        QList<QColor> colors;
        for (const KelvraTextRun& run : label->runs()) {
            colors.append(run.color.isValid() ? run.color : label->color());
        }
        if (colors.isEmpty()) {
            colors.append(label->color());
        }
        return Drawn { label->text(), colors, label->textStyle().font() };
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        // Rich text with colours of its own, pictures and movies are not read here.
        if (!label->pixmap().isNull() || label->text().contains(QLatin1String("color"))) {
            return std::nullopt;
        }
        return Drawn { label->text(), { label->palette().color(label->foregroundRole()) }, label->font() };
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
        return Drawn { edit->text(), { edit->palette().color(QPalette::Text) }, edit->font() };
    }
    const QString type = QLatin1String(widget->metaObject()->className());
    if (type == QLatin1String("QCheckBox") || type == QLatin1String("QRadioButton")) {
        return Drawn { static_cast<const QAbstractButton*>(widget)->text(), { widget->palette().color(QPalette::WindowText) }, widget->font() };
    }
    if (type == QLatin1String("QPushButton") || type == QLatin1String("QToolButton")) {
        return Drawn { static_cast<const QAbstractButton*>(widget)->text(), { widget->palette().color(QPalette::ButtonText) }, widget->font() };
    }
    return std::nullopt;
}

// How far inside its edge a widget's text background is read. A button draws its frame (a
// focus outline among them) and a capsule its rounded, softened edge there; the face its
// text sits on begins inside. Other widgets are read on their edge, outside their text.
int faceInset(const QWidget* widget)
{
    const QString type = QLatin1String(widget->metaObject()->className());
    const bool drawsFace = type == QLatin1String("QPushButton") || type == QLatin1String("QToolButton");
    return drawsFace || widget->testAttribute(Qt::WA_StyledBackground) ? 3 : 0;
}

bool isLarge(const QFont& font)
{
    const int pixels = QFontInfo(font).pixelSize();
    return pixels >= 24 || (pixels * 100 >= 1866 && font.weight() >= QFont::Bold);
}

} // namespace

QList<ShownText> shownTexts(QWidget* root, const QImage& rendered)
{
    QWidget* window = root->window();
    QList<ShownText> texts;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window) || !widget->isEnabled()) {
            continue;
        }
        const std::optional<Drawn> drawn = drawnText(widget);
        if (!drawn || drawn->text.trimmed().isEmpty()) {
            continue;
        }
        // Only what shows whole: a text scrolled half out of its page is read when it is in.
        const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
        if (widget->visibleRegion().boundingRect() != widget->rect() || !rendered.rect().contains(area)) {
            continue;
        }
        const int inset = faceInset(widget);
        const QColor background = backgroundAround(rendered, area.adjusted(inset, inset, -inset, -inset));
        if (!background.isValid()) {
            continue;
        }
        for (const QColor& color : drawn->colors) {
            const QColor seen = over(color, background);
            ShownText text { widget->objectName().isEmpty() ? QLatin1String(widget->metaObject()->className()) : widget->objectName(),
                drawn->text.left(60), seen, background, ColorContrast::ratio(seen, background), isLarge(drawn->font) };
            texts.append(text);
        }
    }
    return texts;
}

QString unreadable(const QList<ShownText>& texts)
{
    QStringList lines;
    for (const ShownText& text : texts) {
        if (!text.readable()) {
            lines.append(QStringLiteral("%1 \"%2\": %3 on %4, %5:1 (needs %6:1)")
                             .arg(text.widget, text.text, text.color.name(), text.background.name())
                             .arg(text.ratio, 0, 'f', 2)
                             .arg(text.required(), 0, 'f', 1));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace kelvra::test
