#include "ApplicationLibrary/foundation/PlainTextView.h"

#include <QFontDatabase>

namespace kelvra {

const QFont& PlainTextView::sharedFont()
{
    static const QFont font = [] {
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        fixed.setPixelSize(fontSize);
        fixed.setWeight(QFont::Normal);
        return fixed;
    }();
    return font;
}

PlainTextView::PlainTextView(const QString& content, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_content(content)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setFont(sharedFont());
    // Logs and reports read left to right whatever the interface language; each line still
    // takes its own direction, so a right-to-left line starts at the right.
    setLayoutDirection(Qt::LeftToRight);
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(Qt::LayoutDirectionAuto);
    document()->setDefaultTextOption(option);
    // No background of its own: the text sits on whatever is behind the view, in the
    // palette's text colour for that background.
    viewport()->setAutoFillBackground(false);
    setBackgroundVisible(false);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, colours.color(QPalette::WindowText));
    setPalette(colours);
    setViewportMargins(inset, inset, inset, inset);
    document()->setDocumentMargin(0);
    setPlainText(content);
}

} // namespace kelvra
