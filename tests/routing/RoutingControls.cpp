/*
 * Finds a control by objectName under a root widget, then clicks it, reads its text or state, or
 * draws the screen into a picture. Clicking and drawing both run the pending events, so a test
 * looks at a screen that has caught up. The language helper changes the stored locale and the
 * application's layout direction, which are not tied to one widget and stay set after it.
 */
#include "tests/routing/RoutingControls.h"

#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/localization/KelvraLocaleStorage.h"
#include "tests/foundation/RenderSupport.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QTest>

namespace kelvra::test {

void press(QWidget& root, const QString& objectName)
{
    QWidget* control = child(root, objectName);
    // A failed ASSERT leaves only this function, so the calling test runs on after a press that
    // did not happen.
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->isVisible()) << objectName.toStdString() << " is hidden";
    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
    QApplication::processEvents();
}

QString shownText(QWidget& root, const QString& objectName)
{
    auto* label = child<KelvraTextLabel>(root, objectName);
    return label && label->isVisible() ? label->text() : QString();
}

bool shown(QWidget& root, const QString& objectName)
{
    // Looks the child up directly and not through child(), so a missing control is a plain false
    // here, while in enabled() it also fails the test.
    QWidget* widget = root.findChild<QWidget*>(objectName);
    return widget && widget->isVisible();
}

bool enabled(QWidget& root, const QString& objectName)
{
    QWidget* widget = child(root, objectName);
    return widget && widget->isEnabled();
}

Qt::LayoutDirection direction(KelvraLanguage language)
{
    const bool rightToLeft = language == KelvraLanguage::ar || language == KelvraLanguage::fa || language == KelvraLanguage::he
        || language == KelvraLanguage::ur;
    return rightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
}

void useLanguage(KelvraLanguage language)
{
    KelvraLocaleStorage::save(language);
    QApplication::setLayoutDirection(direction(language));
}

QImage saveScreen(QWidget& screen, const QString& name, KelvraLanguage language)
{
    QApplication::processEvents();
    const QImage image = render(screen, screen.size());
    keepPicture(image, QStringLiteral("routing"), name + QLatin1Char('-') + language.rawValue());
    return image;
}

} // namespace kelvra::test
