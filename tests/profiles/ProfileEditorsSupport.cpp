/*
 * Stores profiles and drives widgets with synthetic input for the editor tests. A profile gets its
 * id first, then its record, then its content file, because an empty path is derived from the id.
 */
#include "tests/profiles/ProfileEditorsSupport.h"

#include "Library/storage/ProfileManager.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

namespace kelvra::test {

Profile storeProfile(Profile profile, const QString& content)
{
    const qint64 id = await(ProfileManager::nextID());
    profile.id = id;
    if (profile.path.isEmpty()) {
        profile.path = Profile::ownContentPath(id);
    }
    profile = await(ProfileManager::create(profile));
    profile.write(content);
    return profile;
}

Profile storeLocalProfile(const QString& name, const QString& content)
{
    Profile profile;
    profile.name = name;
    return storeProfile(profile, content);
}

QImage savePicture(QWidget& widget, const QString& name, const QString& language)
{
    // Pending layout and paint events run first so that the grab shows the settled widget.
    QApplication::processEvents();
    const QImage image = widget.grab().toImage();
    keepPicture(image, QStringLiteral("profiles"), name + QLatin1Char('-') + language);
    return image;
}

void click(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

void typeInto(QWidget* field, const QString& text)
{
    ASSERT_NE(field, nullptr);
    field->setFocus();
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        line->selectAll();
        // Typing an empty string sends no key at all, so the selected text is removed with
        // Backspace and the field still sees an edit.
        if (text.isEmpty()) {
            QTest::keyClick(line, Qt::Key_Backspace);
            return;
        }
    }
    QTest::keyClicks(field, text);
}

} // namespace kelvra::test
