/*
 * Builds one section of a form: a column with an optional header label above a box that holds the
 * rows. addRow puts a row into the box's layout and records it in a list of guarded pointers,
 * which is then copied to the box. The box reads that copy while painting to find where its
 * separators go, so the layout decides the positions and the painter follows them. The
 * headerSection functions localize a title and fill a new section.
 */
#include "ApplicationLibrary/foundation/FormSection.h"

#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kelvra {

namespace {

constexpr int boxRadius = 8;
constexpr int rowInset = 10;
constexpr int rowGap = 12;

} // namespace

// The rounded box behind the rows; it draws the separators between rows itself so a row
// can be added or removed without separator widgets to keep in step.
class FormSection::Box : public QWidget {
public:
    explicit Box(QWidget* parent)
        : QWidget(parent)
    {
    }

    // Rows are watched, not tracked with signals: a row may die while the section does.
    QList<QPointer<QWidget>> rows;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half pixel inset centres the one pixel border on the pixel grid, so it stays sharp
        // and is not cut off at the widget's edge.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor border = palette().color(QPalette::WindowText);
        border.setAlphaF(0.12F);
        painter.setPen(QPen(border, 1));
        painter.setBrush(palette().color(QPalette::Base));
        painter.drawRoundedRect(frame, boxRadius, boxRadius);
        painter.setRenderHint(QPainter::Antialiasing, false);
        bool first = true;
        for (const QPointer<QWidget>& row : std::as_const(rows)) {
            // Deleted and hidden rows get no line, and the first row that remains has none above
            // it: of three rows with the first hidden, one separator is drawn.
            if (!row || !row->isVisible()) {
                continue;
            }
            if (first) {
                first = false;
                continue;
            }
            // Half the gap above a row is the middle of the space between two rows: a first row 30
            // pixels high spans 6 to 36, the next starts at 48 and the line lies at 42.
            const int y = row->geometry().top() - rowGap / 2;
            painter.drawLine(rowInset, y, width() - rowInset, y);
        }
    }
};

FormSection::FormSection(const QString& header, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (!header.isEmpty()) {
        m_header = new QLabel(header, this);
        m_header->setTextFormat(Qt::PlainText);
        m_header->setWordWrap(true);
        m_header->setObjectName(QStringLiteral("kelvra.form.sectionHeader"));
        QFont font = m_header->font();
        font.setWeight(QFont::DemiBold);
        m_header->setFont(font);
        FormTextStyle::alignLeading(m_header);
        m_header->setContentsMargins(rowInset, 0, rowInset, 0);
        layout->addWidget(m_header);
    }
    m_box = new Box(this);
    m_rowLayout = new QVBoxLayout(m_box);
    m_rowLayout->setContentsMargins(rowInset, rowGap / 2, rowInset, rowGap / 2);
    m_rowLayout->setSpacing(rowGap);
    layout->addWidget(m_box);
}

void FormSection::addRow(QWidget* row)
{
    m_rowLayout->addWidget(row);
    m_rows.append(row);
    // The box paints from its own copy of the list, so the copy has to be renewed whenever m_rows
    // changes.
    m_box->rows = m_rows;
}

QList<QWidget*> FormSection::rows() const
{
    QList<QWidget*> alive;
    for (const QPointer<QWidget>& row : m_rows) {
        if (row) {
            alive.append(row);
        }
    }
    return alive;
}

FormSection* headerSection(const QString& title, const QList<QWidget*>& rows)
{
    auto* section = new FormSection(KelvraBundleWords::standard(title));
    for (QWidget* row : rows) {
        section->addRow(row);
    }
    return section;
}

FormSection* headerSection(const QString& title, QWidget* content)
{
    return headerSection(title, QList<QWidget*> {content});
}

} // namespace kelvra
