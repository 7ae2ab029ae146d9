/*
 * Makes the widgets that the profile forms share, so that labels, fonts and input rules agree
 * between screens. Texts pass through ProfileWords, and object names let a widget be found from
 * outside. The fields report typing through callbacks and keep no state of their own beyond the
 * widget.
 */
#include "ApplicationLibrary/profiles/editors/ProfileFormFields.h"

#include "ApplicationLibrary/foundation/DeviceCensorship.h"
#include "ApplicationLibrary/profiles/editors/ProfileWords.h"
#include "Library/core/FilePath.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QPushButton>

namespace kelvra::ProfileFormFields {

// Each item carries its kind as data, and both the selection here and pickedType go by that data.
// Items can be reordered or renamed without changing what is picked.
QComboBox* profileTypePicker(ProfileType selected)
{
    auto* picker = new QComboBox;
    picker->addItem(ProfileWords::standard(QStringLiteral("Local")), static_cast<int>(ProfileType::local));
    // A file in the profiles folder on this computer (where the other platform has its cloud).
    picker->addItem(ProfileWords::standard(QStringLiteral("Folder")), static_cast<int>(ProfileType::iCloud));
    picker->addItem(ProfileWords::standard(QStringLiteral("Remote")), static_cast<int>(ProfileType::remote));
    picker->setCurrentIndex(picker->findData(static_cast<int>(selected)));
    return picker;
}

ProfileType pickedType(const QComboBox* picker) { return static_cast<ProfileType>(picker->currentData().toInt()); }

// textEdited fires for the user's typing but not for setText, so a form may refresh the field from
// its model without calling edited again.
QLineEdit* textField(const QString& name, const QString& text, const QString& placeholder,
                     std::function<void(const QString&)> edited)
{
    auto* field = new QLineEdit(text);
    field->setObjectName(name);
    field->setPlaceholderText(ProfileWords::standard(placeholder));
    field->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    field->setMinimumWidth(220);
    QObject::connect(field, &QLineEdit::textEdited, field, std::move(edited));
    return field;
}

// The number is shown and written through a text binding, with defaultInterval handed over for
// text that gives no number.
QLineEdit* intervalField(const QString& name, std::function<qint32()> read, std::function<void(qint32)> write)
{
    const DeviceCensorship::ValueBinding<QString> text = DeviceCensorship::int32TextBinding(
        { std::move(read), [write = std::move(write)](const qint32& value) { write(value); } }, defaultInterval);
    QLineEdit* field = textField(name, text.get(), QStringLiteral("In Minutes"), [text](const QString& typed) { text.set(typed); });
    // A number of minutes: only digits can be typed, at most six (about two years).
    static const QRegularExpression minutes(QStringLiteral("[0-9]{0,6}"));
    // An empty field also passes, so the user can clear it before typing. The largest entry,
    // 999999, is far below the limit of qint32. The validator belongs to the field and goes with
    // it.
    field->setValidator(new QRegularExpressionValidator(minutes, field));
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    return field;
}

// With nothing typed yet, the word for a file name stands in, so the footer still shows a whole
// path.
QString iCloudFooterText(const QString& path)
{
    const QString file = path.isEmpty() ? ProfileWords::standard(QStringLiteral("FileName")) : path;
    return ProfileWords::standard(QStringLiteral("File will be located at %1"),
        QDir::toNativeSeparators(FilePath::iCloudDirectory() + QLatin1Char('/') + file));
}

QLabel* footerLabel(const QString& name)
{
    auto* label = new QLabel;
    label->setObjectName(name);
    // The footer can contain a path the user typed; as plain text, characters such as < are shown
    // and not read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setContentsMargins(12, 4, 12, 0);
    QFont font = label->font();
    font.setPixelSize(11);
    label->setFont(font);
    return label;
}

QLabel* sheetTitle(const QString& english)
{
    auto* title = new QLabel(ProfileWords::standard(english));
    title->setObjectName(QStringLiteral("sheetTitle"));
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setBold(true);
    font.setPixelSize(15);
    title->setFont(font);
    title->setContentsMargins(20, 20, 20, 12);
    return title;
}

// Qt takes a single & in a button's text as the mark of a shortcut key, so it is doubled: "A & B"
// becomes "A && B" and shows as "A & B". autoDefault is off so that Enter in a dialog does not
// press whichever button has the focus; a default button must be chosen by the caller.
QPushButton* barButton(const QString& name, const QString& english)
{
    auto* button = new QPushButton(ProfileWords::standard(english).replace(QLatin1Char('&'), QStringLiteral("&&")));
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

} // namespace kelvra::ProfileFormFields
