/*
 * Measures the value in scratch QTextDocuments to answer the layout's size questions, while the
 * widget's own document does the drawing and selecting. Both wrap by textOption(), so the height
 * that is planned matches the lines that are drawn. The last height is cached with its width, and
 * a change of font or layout direction drops it. After a resize the height is checked again, and
 * the layout is asked for a new pass if it does not fit.
 */
#include "ApplicationLibrary/foundation/SelectableValueText.h"

#include "ApplicationLibrary/foundation/FormTextStyle.h"

#include <QEvent>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>

#include <cmath>

namespace kelvra {

namespace {

constexpr int minimumColumns = 8;

} // namespace

SelectableValueText::SelectableValueText(const QString& value, QWidget* parent)
    : QTextEdit(parent)
    , m_value(value)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setFont(FormTextStyle::monospacedCaption());
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // The measuring documents have no margin either; a difference here would make every planned
    // height wrong.
    document()->setDocumentMargin(0);
    setPlainText(value);
    // Has to follow setPlainText(), because the block format is merged into the paragraphs that
    // exist at that moment.
    applyTextOption();

    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QTextOption SelectableValueText::textOption() const
{
    // The row's trailing edge, whatever direction the value's own text runs in; the value
    // keeps its own direction, so "/path" or "48 MB" read the same in a right-to-left form.
    QTextOption option(Qt::AlignAbsolute | (layoutDirection() == Qt::RightToLeft ? Qt::AlignLeft : Qt::AlignRight));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(m_value.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    return option;
}

void SelectableValueText::applyTextOption()
{
    const QTextOption option = textOption();
    document()->setDefaultTextOption(option);
    // Paragraphs carry an alignment of their own, which the document's default does not touch.
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setAlignment(option.alignment());
    format.setLayoutDirection(option.textDirection());
    cursor.mergeBlockFormat(format);
    m_cachedWidth = -1;
}

int SelectableValueText::naturalWidth() const
{
    // No text width is set, so nothing wraps and the ideal width is that of the value's longest
    // line.
    QTextDocument probe;
    probe.setDocumentMargin(0);
    probe.setDefaultFont(font());
    probe.setPlainText(m_value);
    return static_cast<int>(std::ceil(probe.idealWidth()));
}

QSize SelectableValueText::sizeHint() const
{
    const int width = naturalWidth() + 2 * frameWidth() + 1;
    return {width, heightForWidth(width)};
}

QSize SelectableValueText::minimumSizeHint() const
{
    // A long value may shrink to eight digits and wrap, a short one keeps its own width. With
    // digits 7 pixels wide, a 300-pixel path asks for 56 and a 20-pixel value for 20, each before
    // the frame and the spare pixel.
    const int width = qMin(naturalWidth(), fontMetrics().horizontalAdvance(QLatin1Char('0')) * minimumColumns);
    return {width + 2 * frameWidth() + 1, fontMetrics().height()};
}

int SelectableValueText::heightForWidth(int width) const
{
    if (width == m_cachedWidth) {
        return m_cachedHeight;
    }
    QTextDocument probe;
    probe.setDocumentMargin(0);
    probe.setDefaultFont(font());
    probe.setDefaultTextOption(textOption());
    probe.setPlainText(m_value);
    // Kept at 1 or more when the frame uses up the width, since QTextDocument takes a width of -1
    // as no wrapping at all.
    probe.setTextWidth(qMax(1, width - 2 * frameWidth()));
    m_cachedWidth = width;
    m_cachedHeight = static_cast<int>(std::ceil(probe.size().height())) + 2 * frameWidth();
    return m_cachedHeight;
}

void SelectableValueText::changeEvent(QEvent* event)
{
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        applyTextOption();
    } else if (event->type() == QEvent::FontChange) {
        // Both the line height and the natural width depend on the font, so the layout must also
        // ask for the hints again.
        m_cachedWidth = -1;
        updateGeometry();
    }
}

void SelectableValueText::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    // A new width may need more or fewer lines than the layout planned for.
    if (heightForWidth(width()) != height()) {
        updateGeometry();
    }
}

void SelectableValueText::wheelEvent(QWheelEvent* event)
{
    // The text never scrolls inside itself; the form around it does.
    event->ignore();
}

} // namespace kelvra
