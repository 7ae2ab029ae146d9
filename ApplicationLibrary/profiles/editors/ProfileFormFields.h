#pragma once
// The form fields the settings screen and the new-profile form share: the profile-type picker
// ("Local", "iCloud", "Remote" tagged with the ProfileType values), a text field with a
// localized placeholder and its text on the trailing side, the interval field (decimal text,
// 0 shown as the default, 60), the footer naming where an iCloud profile's file lies, and the
// headline title of a sheet.

#include "Library/storage/Profile.h"

#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kelvra {

namespace ProfileFormFields {

inline constexpr qint32 defaultInterval = 60;

QComboBox* profileTypePicker(ProfileType selected);
ProfileType pickedType(const QComboBox* picker);

// `edited` hears every text the user types.
QLineEdit* textField(const QString& name, const QString& text, const QString& placeholder,
                     std::function<void(const QString&)> edited);
// Shows `read()` by the interval rule; stores what is typed by it through `write`.
QLineEdit* intervalField(const QString& name, std::function<qint32()> read, std::function<void(qint32)> write);

// "File will be located at <iCloud folder>/<path>", or the word "FileName" for an empty path.
QString iCloudFooterText(const QString& path);
QLabel* footerLabel(const QString& name);

QLabel* sheetTitle(const QString& english);
// A button of a sheet's bottom bar with a localized title.
QPushButton* barButton(const QString& name, const QString& english);

} // namespace ProfileFormFields

} // namespace kelvra
