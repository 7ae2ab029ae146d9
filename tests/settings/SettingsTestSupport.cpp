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
    window->grab().toImage().save(outputDirectory(QStringLiteral("settings")) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace kelvra::test
