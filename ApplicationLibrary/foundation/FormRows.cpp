/*
 * Builds the rows of settings forms from a leading title and a trailing value or control. The row
 * builders end in row(), which lays the two parts out, while titleWithSubtitle() stacks a title
 * above a description. Titles go through localizedLabel() for translation, except in
 * hiddenLabelsRow(), which shows its title as given. The parts get object names from FormRowNames,
 * by which they can be found later.
 */
#include "ApplicationLibrary/foundation/FormRows.h"

#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/foundation/SelectableValueText.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace kelvra {

namespace {

constexpr int symbolSize = 16;

QLabel* plainLabel(const QString& text)
{
    // The label starts without a parent; it gets one when a row's layout takes it in.
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setObjectName(QString::fromLatin1(FormRowNames::title));
    return label;
}

// Leading label, flexible space, trailing content; both centred vertically.
QWidget* row(QWidget* leading, QWidget* trailing)
{
    // Adding the two parts to this layout makes them children of the new widget, so they are
    // deleted with it. The row itself has no parent yet, and the caller has to place it.
    auto* widget = new QWidget;
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(leading, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    layout->addWidget(trailing, 0, Qt::AlignVCenter);
    return widget;
}

QWidget* symbolLabel(const QString& title, const QString& symbol)
{
    auto* label = new QWidget;
    auto* layout = new QHBoxLayout(label);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new QLabel;
    icon->setObjectName(QString::fromLatin1(FormRowNames::symbol));
    icon->setPixmap(KelvraIcons::icon(symbol).pixmap(symbolSize, symbolSize));
    // The fixed size keeps the titles of neighbouring rows aligned even when an icon's pixmap
    // comes out smaller than asked.
    icon->setFixedSize(symbolSize, symbolSize);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    layout->addWidget(localizedLabel(title), 0, Qt::AlignVCenter);
    return label;
}

} // namespace

QLabel* localizedLabel(const QString& title)
{
    return plainLabel(KelvraBundleWords::standard(title));
}

void styleAsValueText(QWidget* content)
{
    content->setFont(FormTextStyle::monospacedCaption());
    // A name the caller has already set is kept.
    if (content->objectName().isEmpty()) {
        content->setObjectName(QString::fromLatin1(FormRowNames::value));
    }
    // Content that is not a QLabel gets just the font and the name. For a label, plain text keeps
    // a value with markup characters readable as it stands, and wrapping lets a long one grow
    // downward.
    if (auto* label = qobject_cast<QLabel*>(content)) {
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
}

QWidget* selectableValueRow(const QString& title, const QString& value)
{
    auto* text = new SelectableValueText(value);
    text->setObjectName(QString::fromLatin1(FormRowNames::value));
    return row(localizedLabel(title), text);
}

QWidget* selectableLabelRow(const QString& title, const QString& symbol, QWidget* content)
{
    // The caller's widget is restyled in place, so its font changes even if it was set before.
    styleAsValueText(content);
    return row(symbolLabel(title, symbol), content);
}

QWidget* selectableLabelRow(const QString& title, const QString& symbol, const QString& value)
{
    auto* text = new SelectableValueText(value);
    text->setObjectName(QString::fromLatin1(FormRowNames::value));
    return row(symbolLabel(title, symbol), text);
}

QWidget* hiddenLabelsRow(const QString& title, QWidget* content)
{
    // The check box's own text would show next to the row's title, so it is removed and kept as
    // the accessible name. That happens before the general check below, so a box with the text
    // "Enabled" is announced by that word and the row's title is used only when there is no name
    // yet.
    if (auto* box = qobject_cast<QCheckBox*>(content); box && !box->text().isEmpty()) {
        if (box->accessibleName().isEmpty()) {
            box->setAccessibleName(box->text());
        }
        box->setText(QString());
    }
    if (content->accessibleName().isEmpty()) {
        content->setAccessibleName(title);
    }
    return row(plainLabel(title), content);
}

void setDescriptionText(QLabel* label, const QString& description)
{
    QString text = description;
    // Markdown joins single line breaks into one paragraph; two spaces before the break make it a
    // real one, so "a", newline, "b" stays on two lines.
    text.replace(QStringLiteral("\n"), QStringLiteral("  \n"));
    // In a right-to-left sentence a code word that starts with punctuation ("::/127") would
    // otherwise come out reversed.
    static const QRegularExpression codeWord(QStringLiteral("(`[^`]+`)"));
    // The left-to-right marks go outside the backticks, so they are not part of the code word
    // itself.
    text.replace(codeWord, QStringLiteral("\u200E\\1\u200E"));
    label->setTextFormat(Qt::MarkdownText);
    label->setText(text);
    label->setOpenExternalLinks(true);
    label->setWordWrap(true);
}

QWidget* titleWithSubtitle(const QString& title, const QString& subtitle)
{
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    QLabel* titleLabel = localizedLabel(title);
    titleLabel->setWordWrap(true);
    FormTextStyle::alignLeading(titleLabel);
    layout->addWidget(titleLabel);
    // Spare height goes between the two labels, which keeps the title at the top and the subtitle
    // at the bottom.
    layout->addStretch(1);
    // The label is created empty because setDescriptionText() then switches it from plain text to
    // Markdown. plainLabel() also names it as a title, so the subtitle's name has to be set
    // afterwards.
    QLabel* subtitleLabel = plainLabel(QString());
    setDescriptionText(subtitleLabel, KelvraBundleWords::standard(subtitle));
    subtitleLabel->setObjectName(QString::fromLatin1(FormRowNames::subtitle));
    subtitleLabel->setWordWrap(true);
    FormTextStyle::alignLeading(subtitleLabel);
    subtitleLabel->setFont(FormTextStyle::subheadline());
    FormTextStyle::makeSecondary(subtitleLabel);
    layout->addWidget(subtitleLabel);
    return widget;
}

} // namespace kelvra
