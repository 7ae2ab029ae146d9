/*
 * Waits here are non-fatal checks: savePicture resizes before it shows the window and settles
 * before it grabs, and still keeps a picture if settling fails.
 */
#include "tests/settings/SettingsTestSupport.h"

#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace kelvra::test {

void settle() { EXPECT_TRUE(waitUntilIdle()); }

void savePicture(QWidget* widget, const QString& name, std::optional<QSize> size)
{
    QWidget* window = widget->window();
    if (size) {
        window->resize(*size);
    }
    window->show();
    settle();
    keepPicture(window->grab().toImage(), QStringLiteral("settings"), name);
}

} // namespace kelvra::test
