#pragma once
// What the routing screen's tests and the per-application rules editor's tests do alike:
// find a control by objectName, press it as the user would, read what it shows, set the
// interface language, and keep a picture of the screen.

#include "ApplicationLibrary/localization/KelvraLanguage.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

namespace kelvra::test {

// The child of `root` with this objectName; fails the test when there is none.
template <typename T = QWidget>
T* child(QWidget& root, const QString& objectName)
{
    T* found = root.findChild<T*>(objectName);
    EXPECT_NE(found, nullptr) << "no " << objectName.toStdString();
    return found;
}

// A click on the control's centre, as the user would give it.
void press(QWidget& root, const QString& objectName);
// The text of a shown KelvraTextLabel child; empty when it is hidden.
QString shownText(QWidget& root, const QString& objectName);
// Whether a child of this objectName is there and visible.
bool shown(QWidget& root, const QString& objectName);
bool enabled(QWidget& root, const QString& objectName);

// The direction the language is written in.
Qt::LayoutDirection direction(KelvraLanguage language);
// Saves the interface language as the picker does, and gives new widgets its direction.
void useLanguage(KelvraLanguage language);

// Renders the whole screen at its size and keeps it as routing/<name>-<language>.png.
QImage saveScreen(QWidget& screen, const QString& name, KelvraLanguage language);

} // namespace kelvra::test
