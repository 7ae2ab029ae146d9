/*
 * Builds the small widgets that settings pages and sheets are put together from. The builders
 * return a new widget without a parent, which the layout or form it is added to then adopts, and
 * they set object names by which the parts can be found. Titles arrive in English and are
 * localized on the way, whereas a footer shows its text as given. retireForm stands at the other
 * end and takes a finished form out of its page.
 */
#include "ApplicationLibrary/settings/SettingsRows.h"

#include "ApplicationLibrary/foundation/ColorContrast.h"
#include "ApplicationLibrary/foundation/FormRows.h"
#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/settings/SymbolLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelvra {

AccentPlainButton* symbolButton(const QString& title, const QString& symbol, std::function<void()> action, const QString& name)
{
    auto* button = accentPlainButton(std::move(action), symbolLabel(title, symbol));
    button->setObjectName(name);
    return button;
}

AccentPlainButton* destructiveSymbolButton(const QString& title, const QString& symbol, std::function<void()> action,
                                           const QString& name)
{
    QWidget* label = symbolLabel(title, symbol);
    // The product's error red is made for its dark screens; on a form's page it moves until it reads.
    const QColor error = ColorContrast::readableText(KelvraColors::error(), label->palette());
    if (auto* icon = label->findChild<QLabel*>(QString::fromLatin1(FormRowNames::symbol))) {
        // A pixmap has its colour drawn in, so the icon is drawn again in the error colour instead
        // of being recoloured.
        icon->setPixmap(KelvraIcons::tintedPixmap(symbol, error, QSize(16, 16), label->devicePixelRatioF()));
    }
    auto* button = accentPlainButton(ButtonRole::destructive, std::move(action), label);
    // After the button took the label: it colours its label in the accent colour.
    if (auto* text = label->findChild<QLabel*>(QString::fromLatin1(FormRowNames::title))) {
        // Starting from the label's own palette keeps its other colours. The style sheet gets the
        // colour too, because a colour set there takes precedence over the palette.
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, error);
        text->setPalette(palette);
        text->setStyleSheet(QStringLiteral("color: %1;").arg(error.name()));
    }
    button->setObjectName(name);
    return button;
}

void retireForm(QWidget* form)
{
    // Hidden before it loses its parent, since a widget without a parent counts as a window of its
    // own. Pointers to the form stay valid only until the event loop carries out the deletion.
    form->hide();
    form->setParent(nullptr);
    form->deleteLater();
}

QProgressBar* busyIndicator(const QString& name, int width)
{
    auto* progress = new QProgressBar;
    progress->setObjectName(name);
    // An equal minimum and maximum of 0 is how QProgressBar is told to show a busy animation
    // instead of a share done.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumWidth(width);
    return progress;
}

QWidget* trailingRow(const QString& title, QWidget* trailing)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel* label = localizedLabel(title);
    label->setObjectName(QString::fromLatin1(FormRowNames::title));
    layout->addWidget(label);
    // The stretch takes all the spare width, which pushes `trailing` to the far edge. The row
    // becomes the parent of `trailing` and deletes it along with itself.
    layout->addStretch(1);
    layout->addWidget(trailing);
    return row;
}

QLabel* sectionFooter(const QString& text, const QString& name)
{
    auto* footer = new QLabel(text);
    footer->setObjectName(name);
    // Plain text keeps QLabel from detecting markup, so a "<" or a tag in `text` is shown
    // literally.
    footer->setTextFormat(Qt::PlainText);
    footer->setWordWrap(true);
    footer->setContentsMargins(12, 0, 12, 8);
    QFont caption = footer->font();
    caption.setPixelSize(FormTextStyle::captionSize + 1);
    footer->setFont(caption);
    FormTextStyle::makeSecondary(footer);
    return footer;
}

QPushButton* sheetBarButton(const QString& english, const QString& name)
{
    // A button reads a single "&" as the mark of a shortcut letter. Doubled it shows as itself:
    // "Save & Close" becomes "Save && Close" and appears as "Save & Close".
    auto* button = new QPushButton(KelvraBundleWords::standard(english).replace(QLatin1Char('&'), QStringLiteral("&&")));
    button->setObjectName(name);
    // Inside a dialog a push button is auto-default from the start, and Enter could then press it
    // without being asked for.
    button->setAutoDefault(false);
    return button;
}

void layOutSheet(QWidget* sheet, const QString& title, QWidget* body, QPushButton* cancel, QPushButton* confirm)
{
    // `sheet` must not have a layout yet, since a widget accepts only one.
    sheet->setWindowTitle(KelvraBundleWords::standard(title));
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    // Only the scroll area stretches, so the button bar keeps its height and stays in view however
    // long `body` is. The scroll area owns `body`.
    layout->addWidget(scroll, 1);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 8, 16, 12);
    bar->addWidget(cancel);
    bar->addStretch(1);
    bar->addWidget(confirm);
    layout->addLayout(bar);
}

FormSection* warningNotice(const QString& english, const QString& name)
{
    auto* section = new FormSection;
    section->setObjectName(name);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel;
    // The sign is as tall as one line of text in the label's font, so it grows with the font.
    const int iconSize = icon->fontMetrics().height();
    icon->setPixmap(KelvraIcons::tintedPixmap(QStringLiteral("exclamationmark.triangle.fill"), KelvraColors::warning(), QSize(iconSize, iconSize),
        icon->devicePixelRatioF()));
    // Top alignment keeps the sign beside the first line when the text wraps onto several.
    layout->addWidget(icon, 0, Qt::AlignTop);
    QLabel* text = localizedLabel(english);
    text->setObjectName(name + QStringLiteral(".text"));
    text->setWordWrap(true);
    layout->addWidget(text, 1);
    section->addRow(row);
    return section;
}

} // namespace kelvra
