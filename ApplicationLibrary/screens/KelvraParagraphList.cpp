/*
 * Shows a long text as a list with one row per paragraph, so that it can be laid out in batches.
 * The delegate measures and paints each row through the same layOut(), which keeps row heights and
 * painted lines in step. As batches finish, updateGeometries() fixes the widget's height to that
 * of the content, and the surrounding scroll view does the scrolling. Selected rows can be copied
 * as text, with their original line feeds.
 */
#include "ApplicationLibrary/screens/KelvraParagraphList.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace kelvra {

namespace {

constexpr qreal selectionOpacity = 0.22;

// Lays `text` out at `width` (breaking long words anywhere) and returns its height.
qreal layOut(QTextLayout& layout, qreal width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Each paragraph keeps its own direction, whatever the screen's language.
    option.setTextDirection(layout.text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeading);
    layout.setTextOption(option);
    // Every line advances by the font's height: with a height of 16, three lines stand at 0, 16
    // and 32 and the result is 48.
    const qreal lineHeight = QFontMetricsF(layout.font()).height();
    qreal height = 0;
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += lineHeight;
    }
    layout.endLayout();
    // An empty paragraph still takes the height of one line.
    return std::max(height, lineHeight);
}

// A text layout does not break at a line feed; a line separator is the same break.
QString paragraphText(const QModelIndex& index)
{
    QString text = index.data(Qt::DisplayRole).toString();
    // Changes only this copy; the model keeps its line feeds, which copying relies on.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

class ParagraphDelegate : public QStyledItemDelegate {
public:
    explicit ParagraphDelegate(KelvraParagraphList* list) : QStyledItemDelegate(list), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        QTextLayout layout(paragraphText(index), KelvraTypography::caption().font());
        // The row is measured at the viewport's width, the width it is painted at. If the two
        // differed, lines could break differently and overrun the row.
        const int width = m_list->viewport()->width();
        const qreal height = layOut(layout, width);
        const bool last = index.row() == index.model()->rowCount() - 1;
        // Rounded up so that the last line is not cut: 30.2 becomes 31. The gap belongs to the row
        // above it, and the last row has none.
        return QSize(width, int(std::ceil(height)) + (last ? 0 : KelvraParagraphList::paragraphSpacing));
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QTextLayout layout(paragraphText(index), KelvraTypography::caption().font());
        const qreal height = layOut(layout, option.rect.width());
        // Covers the text without the gap below it, so the highlights of neighbouring selected
        // rows stay separate.
        const QRectF textRect(option.rect.topLeft(), QSizeF(option.rect.width(), height));
        if (option.state & QStyle::State_Selected) {
            QColor selection = KelvraColors::accent();
            selection.setAlphaF(selectionOpacity);
            painter->fillRect(textRect, selection);
        }
        painter->save();
        painter->setPen(KelvraColors::textSecondary());
        layout.draw(painter, textRect.topLeft());
        painter->restore();
    }

private:
    KelvraParagraphList* m_list;
};

} // namespace

KelvraParagraphList::KelvraParagraphList(QWidget* parent)
    : QListView(parent)
    , m_model(new QStringListModel(this))
{
    setModel(m_model);
    setItemDelegate(new ParagraphDelegate(this));
    setUniformItemSizes(false);
    // Rows are laid out layoutBatch at a time, with a return to the event loop between batches, so
    // a long text does not block the window. The content height is therefore provisional until
    // isLaidOut() is true.
    setLayoutMode(QListView::Batched);
    setBatchSize(layoutBatch);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The widget grows as tall as its content, so it has nothing of its own to scroll.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    // A click gives the list the keyboard focus it needs to receive the copy shortcut.
    setFocusPolicy(Qt::ClickFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The screen's background shows through.
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

void KelvraParagraphList::setParagraphs(const QStringList& paragraphs)
{
    // Forgets the old height, so a new text that happens to be equally tall is still applied by
    // updateGeometries().
    m_contentHeight = 0;
    m_model->setStringList(paragraphs);
    updateGeometry();
}

QStringList KelvraParagraphList::paragraphs() const
{
    return m_model->stringList();
}

QStringList KelvraParagraphList::selectedParagraphs() const
{
    QModelIndexList indexes = selectionModel()->selectedIndexes();
    // The selection model does not promise row order; sorting makes rows picked as 5, 2, 3 come
    // out as 2, 3, 5.
    std::sort(indexes.begin(), indexes.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList texts;
    for (const QModelIndex& index : indexes) {
        texts.append(index.data(Qt::DisplayRole).toString());
    }
    return texts;
}

void KelvraParagraphList::copySelection() const
{
    const QStringList texts = selectedParagraphs();
    if (!texts.isEmpty()) {
        // Joins with the separator that splitParagraphs() cuts at, so neighbouring paragraphs read
        // as in the file. With nothing selected the clipboard keeps its content.
        QApplication::clipboard()->setText(texts.join(QStringLiteral("\n\n")));
    }
}

bool KelvraParagraphList::isLaidOut() const
{
    const int rows = m_model->rowCount();
    // Batches run from the first row to the last, so a valid rectangle for the last row means that
    // all are placed.
    return rows == 0 || rectForIndex(m_model->index(rows - 1, 0)).isValid();
}

QSize KelvraParagraphList::sizeHint() const
{
    return QSize(QListView::sizeHint().width(), m_contentHeight);
}

QSize KelvraParagraphList::minimumSizeHint() const
{
    return QSize(0, m_contentHeight);
}

void KelvraParagraphList::updateGeometries()
{
    QListView::updateGeometries();
    // Each finished batch makes the content taller; the screen's scroll view follows.
    // An empty list reports no size at all (-1).
    const int height = std::max(contentsSize().height(), 0);
    // Fixing the height resizes the widget and can lead back here; the comparison ends that cycle
    // once the height has settled.
    if (height != m_contentHeight) {
        m_contentHeight = height;
        setFixedHeight(height);
        updateGeometry();
    }
    // Keeps the first row at the top edge, since only the outer view may scroll.
    verticalScrollBar()->setValue(0);
}

void KelvraParagraphList::resizeEvent(QResizeEvent* event)
{
    // Only a new width changes where lines break; growing taller with the batches must not
    // start the layout over.
    QAbstractItemView::resizeEvent(event);
    // Going from 800x400 to 800x900 keeps the layout; going from 800 to 640 wide schedules a new
    // one.
    if (event->oldSize().width() != event->size().width()) {
        scheduleDelayedItemsLayout();
    }
}

void KelvraParagraphList::keyPressEvent(QKeyEvent* event)
{
    // Handled before the base class, whose own copy takes only the current row, not the whole
    // selection.
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace kelvra
