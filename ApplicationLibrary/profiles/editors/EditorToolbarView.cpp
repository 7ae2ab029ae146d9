/*
 * Builds a vertical strip with an error banner above a row of command and symbol buttons, and
 * turns presses into the widget's signals. The constructor runs makeBanner and makeButtons, which
 * fill the member pointers that the setters later dereference, so the setters rely on both having
 * run. No text is edited here: a symbol button emits insertSymbol with its symbol, and the command
 * buttons emit undo, redo or format. Closing the banner emits dismissError and leaves it on screen
 * until setConfigurationError is called with no error.
 */
#include "ApplicationLibrary/profiles/editors/EditorToolbarView.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/profiles/editors/ProfileWords.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvra {
namespace {

constexpr int kSymbolMinimumWidth = 24;
constexpr int kDividerHeight = 24;

// The control-background rounded panel the banner and the button row sit on.
const QString panelStyle = QStringLiteral("#%1 { background: palette(base); border-radius: 8px; }");

// `title` is an English key that ProfileWords turns into the shown text, while `name` is the
// object name. The button is made without a parent; adding it to a layout gives it one.
QToolButton* commandButton(const QString& name, const QString& title, const QString& symbol)
{
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setText(ProfileWords::standard(title));
    button->setIcon(KelvraIcons::icon(symbol));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(false);
    return button;
}

// For "{" the object name becomes "editorToolbar.insert.{", so each symbol's button can be found
// by the symbol itself.
QToolButton* symbolButton(const QString& symbol)
{
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("editorToolbar.insert.") + symbol);
    // The symbol is code, never a mnemonic or a word to translate.
    button->setText(QString(symbol).replace(QLatin1Char('&'), QStringLiteral("&&")));
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setWeight(QFont::Medium);
    button->setFont(font);
    button->setAutoRaise(false);
    // A one-character symbol such as ":" gets at least 24 pixels so that it stays easy to hit;
    // "true", with four characters, keeps the width of its own text.
    if (symbol.size() < 2) {
        button->setMinimumWidth(kSymbolMinimumWidth);
    }
    return button;
}

} // namespace

EditorToolbarView::EditorToolbarView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("editorToolbar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(makeBanner());
    layout->addWidget(makeButtons());
    // Has to follow both builders, because it writes to m_errorText and m_banner. The strip thus
    // starts with its banner hidden.
    setConfigurationError(std::nullopt);
}

QWidget* EditorToolbarView::makeBanner()
{
    // The outer widget holds the 8-pixel side margins and the inner frame carries the background.
    // Hiding the outer one therefore removes margins and panel together.
    m_banner = new QWidget;
    m_banner->setObjectName(QStringLiteral("editorToolbar.banner"));
    auto* outer = new QHBoxLayout(m_banner);
    outer->setContentsMargins(8, 0, 8, 0);
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("editorToolbarBannerPanel"));
    // The object name replaces %1, which limits the rule to this one frame; the label and button
    // inside do not inherit the background. The name has no dot, unlike its neighbours, since a
    // dot after "#name" in a style sheet selector starts a new part of the selector.
    panel->setStyleSheet(panelStyle.arg(panel->objectName()));
    outer->addWidget(panel);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(12, 8, 12, 8);

    auto* icon = new QLabel;
    // The icon is as high as one line of the widget's font, and the device pixel ratio is passed
    // along so that it can be drawn sharply on a scaled screen.
    const int iconSize = fontMetrics().height();
    icon->setPixmap(KelvraIcons::tintedPixmap(QStringLiteral("exclamationmark.triangle.fill"), KelvraColors::error(),
        QSize(iconSize, iconSize), devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);

    m_errorText = new QLabel;
    m_errorText->setObjectName(QStringLiteral("editorToolbar.error"));
    // An engine message may contain "<" or "&"; plain text stops QLabel from reading it as markup.
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setWordWrap(true);
    QFont footnote = m_errorText->font();
    // The size is set before the font metrics are taken below, so that the height limit fits this
    // smaller font. With a line spacing of 15 pixels the label could grow to 30.
    footnote.setPixelSize(12);
    m_errorText->setFont(footnote);
    // Two lines at most: a long engine message is cut, never grows the strip.
    m_errorText->setMaximumHeight(QFontMetrics(footnote).lineSpacing() * 2);
    // Top alignment keeps the start of a long message in view, so the cut falls on its end.
    m_errorText->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    row->addWidget(m_errorText, 1);

    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("editorToolbar.dismissError"));
    close->setIcon(KelvraIcons::icon(QStringLiteral("xmark")));
    close->setAutoRaise(true);
    // The button shows an icon without text, so a screen reader needs this name to have something
    // to say.
    close->setAccessibleName(ProfileWords::standard(QStringLiteral("Cancel")));
    connect(close, &QToolButton::clicked, this, &EditorToolbarView::dismissError);
    row->addWidget(close, 0, Qt::AlignTop);
    return m_banner;
}

QWidget* EditorToolbarView::makeButtons()
{
    // Three widgets are nested here: `strip` holds the buttons and is the painted panel, m_row
    // scrolls it sideways, and `outer` adds the margins around the scroll area.
    auto* strip = new QWidget;
    strip->setObjectName(QStringLiteral("editorToolbarButtons"));
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(4);

    m_undo = commandButton(QStringLiteral("editorToolbar.undo"), QStringLiteral("Undo"), QStringLiteral("arrow.uturn.backward"));
    m_redo = commandButton(QStringLiteral("editorToolbar.redo"), QStringLiteral("Redo"), QStringLiteral("arrow.uturn.forward"));
    m_format = commandButton(QStringLiteral("editorToolbar.format"), QStringLiteral("Format"), QStringLiteral("text.alignleft"));
    // Signals are connected straight to signals, so a press passes through with no logic of its
    // own; the clicked signal's bool argument is dropped.
    connect(m_undo, &QToolButton::clicked, this, &EditorToolbarView::undo);
    connect(m_redo, &QToolButton::clicked, this, &EditorToolbarView::redo);
    connect(m_format, &QToolButton::clicked, this, &EditorToolbarView::format);
    row->addWidget(m_undo);
    row->addWidget(m_redo);
    row->addWidget(m_format);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedHeight(kDividerHeight);
    row->addSpacing(4);
    row->addWidget(divider);
    row->addSpacing(4);

    auto* symbols = new QHBoxLayout;
    symbols->setSpacing(2);
    // Walks the seven punctuation marks and then the two literals, giving nine buttons in that
    // order. The pointers avoid copying the lists.
    for (const QStringList* list : { &punctuation, &literals }) {
        for (const QString& symbol : *list) {
            QToolButton* button = symbolButton(symbol);
            // The symbol is captured by value, as the loop reference would not outlive the loop.
            // It is also the raw symbol, not the button's text, in which "&" would be doubled.
            connect(button, &QToolButton::clicked, this, [this, symbol] { Q_EMIT insertSymbol(symbol); });
            symbols->addWidget(button);
        }
    }
    row->addLayout(symbols);
    // Takes up spare width at the end, so the buttons stay together at the leading edge.
    row->addStretch(1);

    // Narrower than the buttons, the row scrolls sideways; it never wraps.
    m_row = new QScrollArea;
    m_row->setObjectName(QStringLiteral("editorToolbar.row"));
    // QScrollArea takes ownership of the strip, and its layout has to be in place before this call
    // for the strip to be shown properly.
    m_row->setWidget(strip);
    // Lets the strip widen with the viewport but not shrink below its minimum size, which is what
    // makes a narrow row scroll.
    m_row->setWidgetResizable(true);
    m_row->setFrameShape(QFrame::NoFrame);
    m_row->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_row->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Read after the buttons are added, so the hint covers them. The divider's 24 pixels and the
    // margins of 6 above and below make it at least 36. With both scroll bars off, no room has to
    // be kept for one.
    m_row->setFixedHeight(strip->sizeHint().height());
    m_row->setStyleSheet(panelStyle.arg(QStringLiteral("editorToolbarButtons")));

    auto* outer = new QWidget;
    auto* outerLayout = new QHBoxLayout(outer);
    outerLayout->setContentsMargins(8, 0, 8, 8);
    outerLayout->addWidget(m_row);
    return outer;
}

void EditorToolbarView::setCanUndo(bool canUndo) { m_undo->setEnabled(canUndo); }
void EditorToolbarView::setCanRedo(bool canRedo) { m_redo->setEnabled(canRedo); }

// With no error the text is emptied as the banner is hidden, so an old message does not linger in
// the label. The text is set first, and the banner appears with the new message already in it.
void EditorToolbarView::setConfigurationError(const std::optional<QString>& error)
{
    m_errorText->setText(error.value_or(QString()));
    m_banner->setVisible(error.has_value());
}

} // namespace kelvra
