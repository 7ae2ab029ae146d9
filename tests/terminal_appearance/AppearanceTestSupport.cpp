#include "tests/terminal_appearance/AppearanceTestSupport.h"

#include "Library/storage/SharedPreferences.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QWidget>

namespace kelvra::test {

PreferenceWrites::PreferenceWrites()
{
    connect(SharedPreferences::notifier(), &SharedPreferencesNotifier::changed, this,
        [this](const QString& name) { names.append(name); });
}

void saveSshPicture(QWidget* widget, const QString& name)
{
    QWidget* window = widget->window();
    window->show();
    QApplication::processEvents();
    const QImage image = window->grab().toImage();
    image.save(outputDirectory(QStringLiteral("ssh")) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace kelvra::test
