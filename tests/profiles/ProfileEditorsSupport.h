#pragma once
// What the editor tests share: stored profiles in the test's KELVRA_HOME, the system language
// for a picture, widgets found by name, and pictures in test-output/profiles/.

#include "Library/storage/Profile.h"

#include <QImage>
#include <QString>
#include <QWidget>

namespace kelvra::test {

inline const QString validConfiguration = QStringLiteral(R"({"outbounds":[{"type":"direct","tag":"direct"}]})");

// A local profile stored with its content file.
Profile storeLocalProfile(const QString& name, const QString& content);
Profile storeProfile(Profile profile, const QString& content);

QImage savePicture(QWidget& widget, const QString& name, const QString& language);

template <typename T>
T* child(const QWidget* root, const QString& name)
{
    return root->findChild<T*>(name);
}

void click(QWidget* widget);
// Replaces a line edit's text the way a user does (select all, type).
void typeInto(QWidget* field, const QString& text);

} // namespace kelvra::test
