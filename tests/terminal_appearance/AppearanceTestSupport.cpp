/*
 * Records preference changes by name and saves window pictures for the appearance tests.
 */
#include "tests/terminal_appearance/AppearanceTestSupport.h"

#include "Library/storage/SharedPreferences.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

namespace kelvra::test {

PreferenceWrites::PreferenceWrites()
{
    // With `this` as context the connection ends together with the recorder.
    connect(SharedPreferences::notifier(), &SharedPreferencesNotifier::changed, this,
        [this](const QString& name) { names.append(name); });
}

QImage saveSshPicture(QWidget* widget, const QString& name)
{
    QWidget* window = widget->window();
    window->show();
    // Lets pending layout and show events run before the window is grabbed.
    QApplication::processEvents();
    const QImage image = window->grab().toImage();
    const QString path = outputDirectory(QStringLiteral("ssh")) + QLatin1Char('/') + name + QStringLiteral(".png");
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    return image;
}

} // namespace kelvra::test
